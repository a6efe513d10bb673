// libFuzzer target: DOOR32.SYS with the words a host puts after it on the
// command line (PORT, LINE:, CHARSET: and words of no kind), read as the door
// start-up reads them. The input is the words, each ended by a NUL (at most
// three), then the file. Invariants: the start ends with one of its result
// codes, every caller text within its buffer and NUL-terminated; a start that
// is ready is given back by doorExit.
#include <cstring>
#include <string>
#include <vector>

#include "door/caller_info.h"
#include "door/door_exit.h"
#include "door/door_start.h"
#include "door/door_words.h"
#include "terminal/caller_charset.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreshDoor door;
  std::vector<std::string> words;
  size_t at = 0;
  while (words.size() < 3) {
    const void* nul = std::memchr(data + at, 0, size - at);
    if (!nul) break;
    size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data);
    words.emplace_back(reinterpret_cast<const char*>(data + at), end - at);
    at = end + 1;
  }
  writeBytes("door32.sys", data + at, size - at);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  DoorWords sorted = readDoorWords(argv.data(), static_cast<int>(argv.size()));
  if (sorted.repeated) return 0;  // the program stops before the start
  int charset = selectCallerCharset(argv.data(), static_cast<int>(argv.size()), nullptr);
  (void)charset;
  door.pc->callerTypes("\r\r\r");
  int rc;
  try {
    rc = doorStart("door32.sys", sorted.port, sorted.line);
  } catch (const ScriptExhausted&) {
    return 0;
  }
  fuzzCheck(rc == DOOR_READY || rc == DOOR_CANNOT_OPEN || rc == DOOR_UNUSABLE || rc == DOOR_UNKNOWN_KIND ||
                rc == DOOR_BAD_PORT || rc == DOOR_NO_FOSSIL || rc == DOOR_NO_MEMORY,
            "start result code");
  checkCallerTexts();
  if (rc == DOOR_READY) {
    try {
      doorExit();
    } catch (const ScriptExhausted&) {
    }
  }
  return 0;
}
