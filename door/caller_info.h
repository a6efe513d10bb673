// The caller facts shared by the door and the poll.
//
// `callerInfo` is filled by the drop-file readers at start-up and read by
// everybody afterwards. The facts the terminal layers need as well (local
// mode, ANSI, display) and the session flags live with the terminal, in
// terminal/session_flags.h, which this header brings along.
#pragma once

#include <cstdint>

#include "terminal/session_flags.h"

enum class DropFileKind : uint8_t { None, PcboardSys, DoorSys, DorinfoDef, CallinfoBbs, GenericSys, Door32Sys };

// Text sizes: at most n characters occupy n + 1 bytes.
constexpr int USER_NAME_MAX = 25;
constexpr int CITY_MAX = 24;
constexpr int SPEED_MAX = 5;
constexpr int NODE_MAX = 2;
constexpr int SECURITY_MAX = 5;
constexpr int HHMM_MAX = 5;

struct CallerInfo {
  DropFileKind dropKind;
  bool pcboardOldLayout;
  bool textDropFile;          // one of the five text kinds was read
  char userName[USER_NAME_MAX + 1];  // the name answers and credit are kept under
  char realName[USER_NAME_MAX + 1];  // DOOR32.SYS line 6; empty for the other kinds
  char city[CITY_MAX + 1];
  char connectSpeed[SPEED_MAX + 1];  // "Local" in local mode
  char dteSpeed[SPEED_MAX + 1];
  int16_t comPort;            // 0 = none
  bool errorCorrected;
  char nodeNumber[NODE_MAX + 1];  // default two blanks
  int16_t userRecordNumber;
  char securityText[SECURITY_MAX + 1];
  int16_t minutesLeftAtStart;
  int16_t minutesAllowed;     // older PCBoard layout only
  int16_t creditMinutes;      // drop file's value until the clock starts, then minutes credited here
  int16_t creditMinutesAtStart;
  char logonTime[HHMM_MAX + 1];  // HH:MM
  char eventTime[HHMM_MAX + 1];  // HH:MM
  bool eventActive;
  bool eventSlide;
  bool printerOn;
  bool pageBellOn;
  bool callerAlarmOn;
  int16_t commType;           // DOOR32.SYS line 1: 0 local, 1 serial, 2 telnet; -1 other kinds
  int32_t commHandle;         // DOOR32.SYS line 2: the host's descriptor; -1 none
};

extern CallerInfo callerInfo;

// Result of doorStart.
enum DoorStartResult : int {
  DOOR_READY = 0,
  DOOR_CANNOT_OPEN = 1,
  DOOR_UNUSABLE = 2,
  DOOR_UNKNOWN_KIND = 3,
  DOOR_BAD_PORT = 7,
  DOOR_NO_FOSSIL = 8,
  DOOR_NO_MEMORY = 9,
};

// The first 160 bytes of a PCBoard system file, changed in place during the
// session and written back over the start of the file at exit. The file stays
// open, denying all sharing, from start-up to exit.
constexpr int PCBOARD_COPY_SIZE = 160;
class DosFile;
struct PcboardCopy {
  uint8_t bytes[PCBOARD_COPY_SIZE];
  int length;      // bytes actually read (a short file writes back only these)
  DosFile* file;   // open from start-up to exit; nullptr otherwise
};
extern PcboardCopy pcboardCopy;

// Puts every fact and flag back to its program-start value, the terminal
// facts and session flags included (tests; start-up).
void resetCallerInfo();
