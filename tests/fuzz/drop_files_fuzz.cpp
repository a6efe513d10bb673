// libFuzzer target: arbitrary bytes as a drop file of every kind (the first
// byte picks the kind), read as the door start-up reads it. Invariants:
// - the reader ends with one of its result codes, every caller text within
//   its buffer and NUL-terminated;
// - a PCBoard system file read and given back at door exit, with nothing
//   changed in the session, is byte for byte what it was;
// - a DOOR.SYS rewrite either leaves the file as it was or changes the text
//   of line 42 alone, to a decimal number.
#include <cstring>
#include <string>

#include "door/caller_info.h"
#include "door/door_exit.h"
#include "door/door_start.h"
#include "door/drop_files.h"
#include "door/session_clock.h"
#include "poll/time_credit.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char* const NAMES[] = {"PCBOARD.SYS", "DOOR.SYS", "DORINFO1.DEF", "CALLINFO.BBS", "GENERIC.SYS"};

// Where line 42's text lies, found independently of the door's own code:
// lines end at LF, a CR before the LF is not text, a final 1Ah is no line.
bool lineFortyTwo(const std::string& s, size_t& begin, size_t& end) {
  size_t limit = s.size() - (!s.empty() && s.back() == '\x1a');
  begin = 0;
  for (int line = 1; line < 42; ++line) {
    size_t lf = s.find('\n', begin);
    if (lf == std::string::npos || lf + 1 >= limit) return false;
    begin = lf + 1;
  }
  end = std::min(s.find('\n', begin), limit);
  if (end > begin && s[end - 1] == '\r') --end;
  return true;
}

void checkRewrite(const std::string& before, int16_t minutes) {
  bool done = rewriteDoorSys("DOOR.SYS", "DOOR.NEW", minutes);
  std::string after = readBytes("DOOR.SYS");
  size_t begin, end;
  bool hasLine = lineFortyTwo(before, begin, end);
  fuzzCheck(done == hasLine, "rewritten exactly when line 42 exists");
  if (!done) {
    fuzzCheck(after == before, "DOOR.SYS unchanged when not rewritten");
    return;
  }
  size_t tail = before.size() - end;
  fuzzCheck(after.size() >= begin + tail, "rewrite length");
  fuzzCheck(after.compare(0, begin, before, 0, begin) == 0, "bytes before line 42 kept");
  fuzzCheck(after.compare(after.size() - tail, tail, before, end, tail) == 0, "bytes after line 42 kept");
  std::string number = after.substr(begin, after.size() - tail - begin);
  fuzzCheck(!number.empty() && number.size() <= 6, "line 42 is a number");
  for (size_t i = 0; i < number.size(); ++i)
    fuzzCheck((number[i] >= '0' && number[i] <= '9') || (i == 0 && number[i] == '-'), "line 42 is a number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FreshDoor door;
  const char* name = NAMES[data[0] % 5];
  writeBytes(name, data + 1, size - 1);
  fuzzCheck(recogniseDropFile(name), "kind recognised");
  int rc = callerInfo.dropKind == DropFileKind::PcboardSys ? readPcboardSys(name) : readTextDropFile(name);
  fuzzCheck(rc == DOOR_READY || rc == DOOR_CANNOT_OPEN || rc == DOOR_UNUSABLE || rc == DOOR_NO_MEMORY,
            "reader result code");
  checkCallerTexts();

  if (callerInfo.dropKind == DropFileKind::PcboardSys) {
    if (rc == DOOR_READY) {
      sessionClockStart();
      doorExit();
    }
    fuzzCheck(readBytes(name) == std::string(reinterpret_cast<const char*>(data + 1), size - 1),
              "PCBoard file given back unchanged");
  } else if (callerInfo.dropKind == DropFileKind::DoorSys) {
    checkRewrite(std::string(reinterpret_cast<const char*>(data + 1), size - 1), static_cast<int16_t>(data[0] * 129));
  }
  return 0;
}
