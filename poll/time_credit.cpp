// Time credit and the DOOR.SYS rewrite.
#include "poll/time_credit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/caller_info.h"
#include "door/minutes.h"
#include "door/session_clock.h"
#include "poll/door_log.h"
#include "poll/session.h"
#include "poll/settings.h"
#include "poll/terminal_facade.h"
#include "pc/replace_file.h"

namespace {

std::string dropFilePath;

void announce(int16_t minutes) {
  terminal.newLine();
  terminal.print("Adding ").print(minutes).print(" minutes to your time...");
  terminal.newLine();
}

// The text of line CREDIT_LINE, without its line end: [begin, end). Lines end
// at LF (CR LF or LF alone, as the BBS wrote them); a 1Ah that is the file's
// last byte belongs to no line. False when the file has fewer lines.
bool creditLineSpan(const std::string& bytes, size_t& begin, size_t& end) {
  size_t limit = bytes.size();
  if (limit > 0 && bytes[limit - 1] == '\x1a') --limit;
  begin = 0;
  for (int number = 1; number < CREDIT_LINE; ++number) {
    size_t lf = bytes.find('\n', begin);
    if (lf == std::string::npos || lf + 1 >= limit) return false;
    begin = lf + 1;
  }
  end = bytes.find('\n', begin);
  if (end == std::string::npos || end > limit) end = limit;
  if (end > begin && bytes[end - 1] == '\r') --end;
  return true;
}

}  // namespace

void rememberDropFilePath(const char* path) { dropFilePath = path ? path : ""; }

bool rewriteDoorSys(const char* doorSysPath, const char* newName, int16_t minutes) {
  std::string bytes;
  if (!readWholeFile(doorSysPath, bytes)) return false;
  size_t begin = 0, end = 0;
  if (!creditLineSpan(bytes, begin, end)) return false;
  // The line's number is read as a setting's number is, up to a NUL too.
  std::string line = bytes.substr(begin, end - begin);
  char sum[8];
  std::snprintf(sum, sizeof sum, "%d", addMinutes(settingNumber(line.c_str()), minutes));
  bytes.replace(begin, end - begin, sum);
  return replaceFile(doorSysPath, newName, bytes);
}

bool creditTime(int16_t minutes) {
  std::string granted = "minutes=" + std::to_string(minutes);
  if (callerInfo.dropKind == DropFileKind::PcboardSys) {
    announce(minutes);
    addCreditMinutes(minutes);
    logEvent("credit", granted + " to=PCBOARD.SYS");
    return true;
  }
  if (callerInfo.dropKind != DropFileKind::DoorSys) {
    logEvent("credit", granted + " to=none why=\"this drop file carries no credit\"");
    return true;
  }
  std::string doorSys = dropFilePath.empty() ? std::string(dropDirectory) + "DOOR.SYS" : dropFilePath;
  // Told only when the BBS will see the minutes.
  if (!rewriteDoorSys(doorSys.c_str(), "DOOR.NEW", minutes)) {
    logEvent("credit", granted + " to=none why=" + logQuoted(doorSys + " could not be rewritten"));
    return false;
  }
  announce(minutes);
  logEvent("credit", granted + " to=" + logQuoted(doorSys));
  return true;
}
