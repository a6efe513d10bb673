// Time credit and the DOOR.SYS rewrite.
#include "poll/time_credit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/caller_info.h"
#include "door/session_clock.h"
#include "poll/session.h"
#include "poll/settings.h"
#include "poll/terminal_facade.h"
#include "terminal/platform/files.h"

namespace {

constexpr int PIECE = 255;
std::string dropFilePath;

// One whole line however long, in pieces of 255; false at the end.
bool readWholeLine(DosTextFile& in, std::string& line) {
  char piece[PIECE + 1];
  int n = in.readLine(piece, PIECE);
  if (n < 0) return false;
  line.assign(piece, static_cast<size_t>(n));
  while (in.lineWasCut() && (n = in.readLine(piece, PIECE)) >= 0) line.append(piece, static_cast<size_t>(n));
  return true;
}

void announce(int16_t minutes) {
  terminal.newLine();
  terminal.print("Adding ").print(minutes).print(" minutes to your time...");
  terminal.newLine();
}

}  // namespace

void rememberDropFilePath(const char* path) { dropFilePath = path ? path : ""; }

bool rewriteDoorSys(const char* doorSysPath, const char* newPath, int16_t minutes) {
  DosTextFile in;
  if (!in.openRead(doorSysPath)) return false;
  DosTextFile out;
  if (!out.create(newPath)) return false;
  bool ok = true;
  std::string line;
  for (int number = 1; ok && readWholeLine(in, line); ++number) {
    if (number == CREDIT_LINE) {
      // The line's number is read as a setting's number is.
      char sum[8];
      std::snprintf(sum, sizeof sum, "%d", static_cast<int16_t>(static_cast<int16_t>(settingNumber(line.c_str())) + minutes));
      ok = out.writeLine(sum);
    } else {
      ok = out.writeLine(line.c_str());
    }
  }
  ok = ok && out.flush();
  ok = out.close() && ok;
  in.close();
  if (!ok || !dosRename(newPath, doorSysPath)) {
    dosDelete(newPath);
    return false;
  }
  return true;
}

void creditTime(int16_t minutes) {
  if (callerInfo.dropKind == DropFileKind::PcboardSys) {
    announce(minutes);
    addCreditMinutes(minutes);
    return;
  }
  if (callerInfo.dropKind != DropFileKind::DoorSys) return;
  announce(minutes);
  std::string newPath = std::string(dropDirectory) + "DOOR.NEW";
  std::string doorSys = dropFilePath.empty() ? std::string(dropDirectory) + "DOOR.SYS" : dropFilePath;
  rewriteDoorSys(doorSys.c_str(), newPath.c_str(), minutes);
}
