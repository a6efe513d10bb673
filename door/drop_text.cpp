// Reader of the five text drop files: DOOR.SYS, DORINFOx.DEF, CALLINFO.BBS,
// GENERIC.SYS and DOOR32.SYS (line tables in drop_files.h).
#include <cstdint>
#include <cstring>

#include "door/caller_info.h"
#include "door/drop_files.h"
#include "pc/clock.h"
#include "pc/files.h"

const char* dropFileProblem = "";

namespace {

constexpr int READ_BUFFER_SIZE = 4095;
constexpr uint8_t DOS_EOF = 0x1A;
constexpr int DOOR_SYS_SHORT_LINES = 31;
constexpr int WHOLE_LINE = READ_BUFFER_SIZE;

// The bytes read, and the same bytes split into lines: a line end occupies one
// cell (`lineEnd` set), so the cells stay contiguous like the in-place split
// the BBSes' own readers make, and "exact" lines can be stepped over by width.
// Static: the buffers exist for the whole program and cannot fail to allocate.
uint8_t readBuffer[READ_BUFFER_SIZE];
uint8_t cells[READ_BUFFER_SIZE];
bool lineEnd[READ_BUFFER_SIZE];
int cellCount;
int lineEndCount;  // decides between the 31- and 52-line DOOR.SYS

// Splits the `count` bytes read into lines. A CR directly before an LF is
// dropped; a lone CR stays in its line. Host behaviour: every LF ends a line,
// also a lone one (Linux BBSes write native doors' drop files with LF only,
// and a lone LF inside a CR LF file is read the same way); a DOS file of CR LF
// pairs reads exactly as on DOS. A 1Ah that is the last byte read is dropped.
void splitLines(int count) {
  if (count > 0 && readBuffer[count - 1] == DOS_EOF) --count;
  cellCount = 0;
  lineEndCount = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t b = readBuffer[i];
    if (b == '\r' && i + 1 < count && readBuffer[i + 1] == '\n') continue;
    lineEnd[cellCount] = b == '\n';
    if (b == '\n') ++lineEndCount;
    cells[cellCount++] = b;
  }
}

// Walks the split lines in order; past the data every line reads as empty.
class LineCursor {
 public:
  // Character at `offset` from the cursor, 0 at a line end or past the data.
  int peek(int offset = 0) const {
    const int i = pos_ + offset;
    return i < cellCount && !lineEnd[i] ? cells[i] : 0;
  }

  // Moves past the current line's end.
  void skipLine() {
    while (pos_ < cellCount && !lineEnd[pos_]) ++pos_;
    if (pos_ < cellCount) ++pos_;
  }

  // Consumes a line by position: `width` characters and the line end, whatever
  // the line really holds (a line of another length shifts the later fields).
  void skipExact(int width) {
    pos_ += width + 1;
    if (pos_ > cellCount) pos_ = cellCount;
  }

  // The line's first `width` characters into `out` (width + 1 bytes), NUL
  // terminated; returns their count and consumes the line.
  int takeText(int width, char* out) {
    int n = 0;
    while (n < width && peek(n) != 0) {
      out[n] = static_cast<char>(peek(n));
      ++n;
    }
    out[n] = '\0';
    skipLine();
    return n;
  }

  // The line's first `width` characters as a decimal number. The digits are
  // gathered in 32 bits and clamped to 16: "99999" minutes left must not
  // wrap to a negative count and end the door at once.
  int16_t takeNumber(int width) {
    const int32_t value = takeLong(width);
    if (value > INT16_MAX) return INT16_MAX;
    if (value < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(value);
  }

  // The same number in 32 bits, clamped to +-1,000,000,000 (a count of
  // seconds that a 16-bit field could not hold).
  int32_t takeLong(int width) {
    constexpr int32_t LIMIT = 1000000000;
    int i = 0;
    while (i < width && (peek(i) == ' ' || peek(i) == '\t')) ++i;
    bool negative = false;
    if (i < width && (peek(i) == '-' || peek(i) == '+')) negative = peek(i++) == '-';
    int32_t value = 0;
    for (; i < width && peek(i) >= '0' && peek(i) <= '9'; ++i)
      value = value < LIMIT / 10 ? value * 10 + (peek(i) - '0') : LIMIT;
    skipLine();
    return negative ? -value : value;
  }

  // True when the line holds a number and nothing else but blanks around it.
  bool holdsNumber() const {
    int i = 0;
    while (peek(i) == ' ' || peek(i) == '\t') ++i;
    if (peek(i) == '-' || peek(i) == '+') ++i;
    const int first = i;
    while (peek(i) >= '0' && peek(i) <= '9') ++i;
    const bool digits = i > first;
    while (peek(i) == ' ' || peek(i) == '\t') ++i;
    return digits && peek(i) == 0;
  }

  // A one-character line: on when its code differs from N's by an odd number.
  bool takeYesNo() {
    const int c = peek();
    skipExact(1);
    return ((c - 'N') & 1) != 0;
  }

  // A port line of `width` characters (COMn or COMn:); the port digit.
  int16_t takePort(int width) {
    const int digit = peek(3);
    skipExact(width);
    return static_cast<int16_t>(digit - '0');
  }

  void skipLines(int count) {
    for (int i = 0; i < count; ++i) skipLine();
  }

 private:
  int pos_ = 0;
};

// Sets ansi and lets it allow ANSI screen control.
void setAnsi(bool on) {
  callerTerminal.ansi = on;
  if (on) callerTerminal.ansiControl = true;
}

// Port line plus, for the kinds that have one, the speed line after it.
void takePortAndSpeed(LineCursor& lines, int width, bool speedLineFollows) {
  callerInfo.comPort = lines.takePort(width);
  if (callerInfo.comPort == 0) {
    std::strcpy(callerInfo.connectSpeed, "Local");
    if (speedLineFollows) lines.skipLine();
  } else if (speedLineFollows) {
    lines.takeText(SPEED_MAX, callerInfo.connectSpeed);
  }
}

// DOOR.SYS: 31 lines, or 52 with the connection facts of lines 38 and 39.
bool readDoorSys(LineCursor& lines) {
  takePortAndSpeed(lines, 5, true);
  lines.skipExact(1);
  lines.takeText(NODE_MAX, callerInfo.nodeNumber);
  lines.takeText(SPEED_MAX, callerInfo.dteSpeed);
  callerTerminal.displayOn = lines.takeYesNo();
  callerInfo.printerOn = lines.takeYesNo();
  callerInfo.pageBellOn = lines.takeYesNo();
  callerInfo.callerAlarmOn = lines.takeYesNo();
  lines.takeText(USER_NAME_MAX, callerInfo.userName);
  lines.takeText(CITY_MAX, callerInfo.city);
  lines.skipLines(3);
  lines.takeText(SECURITY_MAX, callerInfo.securityText);
  lines.skipLines(3);
  callerInfo.minutesLeftAtStart = lines.takeNumber(5);
  // GR is ANSI; NG (none) and 7E (7-bit) are not: R - G is odd, G and E even.
  const int graphics = lines.peek(1);
  lines.skipExact(2);
  setAnsi(((graphics - 'G') & 1) != 0);
  lines.skipLines(5);
  callerInfo.userRecordNumber = lines.takeNumber(5);
  lines.skipLines(5);
  if (lineEndCount == DOOR_SYS_SHORT_LINES) return true;
  lines.skipLines(6);
  callerInfo.errorCorrected = lines.takeYesNo();
  if (lines.takeYesNo()) callerTerminal.ansiControl = true;
  return true;
}

// DORINFOx.DEF: 12 lines.
bool readDorinfoDef(LineCursor& lines) {
  lines.skipLines(3);
  takePortAndSpeed(lines, 4, true);
  lines.skipLine();
  char* name = callerInfo.userName;
  int n = lines.takeText(USER_NAME_MAX, name);
  if (n < USER_NAME_MAX) {
    name[n++] = ' ';
    lines.takeText(USER_NAME_MAX - n, name + n);
  } else {
    lines.skipLine();
  }
  lines.takeText(CITY_MAX, callerInfo.city);
  setAnsi((lines.takeNumber(WHOLE_LINE) & 2) != 0);
  lines.takeText(SECURITY_MAX, callerInfo.securityText);
  callerInfo.minutesLeftAtStart = lines.takeNumber(5);
  return true;
}

// CALLINFO.BBS: 38 lines.
bool readCallinfoBbs(LineCursor& lines) {
  static const char* const SPEED_CODES[] = {"2400", "300", "1200", "9600", "19200", "Local"};
  lines.takeText(USER_NAME_MAX, callerInfo.userName);
  const int code = lines.peek() - '0';
  lines.skipExact(1);
  // A code the BBSes do not write names no speed: empty, so not local either.
  std::strcpy(callerInfo.connectSpeed, code >= 0 && code <= 5 ? SPEED_CODES[code] : "");
  lines.takeText(CITY_MAX, callerInfo.city);
  lines.takeText(SECURITY_MAX, callerInfo.securityText);
  callerInfo.minutesLeftAtStart = lines.takeNumber(5);
  // COLOR - M has bit 1 set, MONO - M has not; an empty line is no colour.
  const int mode = lines.peek();
  lines.skipLine();
  setAnsi(mode != 0 && ((mode - 'M') & 2) != 0);
  lines.skipLine();
  callerInfo.userRecordNumber = lines.takeNumber(5);
  lines.skipLines(18);
  lines.skipExact(1);
  lines.skipLine();
  if (lines.peek() == 'L') std::strcpy(callerInfo.connectSpeed, "Local");
  lines.skipLine();
  callerInfo.comPort = lines.takePort(4);
  lines.skipLine();
  lines.takeText(SPEED_MAX, callerInfo.dteSpeed);
  lines.skipLine();
  callerInfo.errorCorrected = lines.takeYesNo();
  lines.skipLines(2);
  lines.takeText(NODE_MAX, callerInfo.nodeNumber);
  return true;
}

// GENERIC.SYS: 3 lines; the name comes from the caller later.
bool readGenericSys(LineCursor& lines) {
  lines.skipLine();
  takePortAndSpeed(lines, 5, false);
  callerInfo.minutesLeftAtStart = lines.takeNumber(5);
  return true;
}

// Lines of the data, counting a last line that has no line end.
int lineCount() {
  return lineEndCount + (cellCount > 0 && !lineEnd[cellCount - 1] ? 1 : 0);
}

// True when the line begins with `word`, without regard to case.
bool startsWithWord(const LineCursor& lines, const char* word) {
  for (int i = 0; word[i] != '\0'; ++i) {
    int c = lines.peek(i);
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c != word[i]) return false;
  }
  return true;
}

// DOOR32.SYS: 11 lines; more are accepted and ignored. The hosts disagree on
// lines 1 and 2 (the comm type and handle), so they are only kept here; which
// line the caller is on is decided at start-up, where the sysop can override
// them.
bool readDoor32Sys(LineCursor& lines) {
  constexpr int DOOR32_LINES = 11;
  if (lineCount() < DOOR32_LINES) {
    dropFileProblem = "fewer than 11 lines";
    return false;
  }
  if (!lines.holdsNumber()) {
    dropFileProblem = "line 1 (comm type) is not 0, 1 or 2";
    return false;
  }
  const int32_t commType = lines.takeLong(WHOLE_LINE);
  if (commType < 0 || commType > 2) {
    dropFileProblem = "line 1 (comm type) is not 0, 1 or 2";
    return false;
  }
  callerInfo.commType = static_cast<int16_t>(commType);
  callerInfo.commHandle = -1;
  if (lines.holdsNumber())
    callerInfo.commHandle = lines.takeLong(WHOLE_LINE);
  else
    lines.skipLine();
  if (commType == 0) {
    callerInfo.comPort = 0;
    std::strcpy(callerInfo.connectSpeed, "Local");
    lines.skipLine();
  } else {
    callerInfo.comPort = 1;
    lines.takeText(SPEED_MAX, callerInfo.connectSpeed);
  }
  // One host writes the minutes left as seconds.
  const bool secondsLeft = startsWithWord(lines, "WWIV");
  lines.skipLine();
  callerInfo.userRecordNumber = lines.takeNumber(WHOLE_LINE);
  // The caller is known by the handle, the one name every host keeps unique:
  // several users may give the same real name at sign-up. The real name
  // stands in when a host leaves the handle empty, and is kept for a sysop
  // who wants callers known by it (poll/settings.h).
  lines.takeText(USER_NAME_MAX, callerInfo.realName);
  lines.takeText(USER_NAME_MAX, callerInfo.userName);
  if (callerInfo.userName[0] == '\0') std::strcpy(callerInfo.userName, callerInfo.realName);
  lines.takeText(SECURITY_MAX, callerInfo.securityText);
  int32_t left = lines.takeLong(WHOLE_LINE);
  if (secondsLeft) left /= 60;
  callerInfo.minutesLeftAtStart = static_cast<int16_t>(left > INT16_MAX ? INT16_MAX : left < INT16_MIN ? INT16_MIN : left);
  // 0 ASCII, 1 ANSI and the richer emulations above it; some hosts write words.
  if (lines.holdsNumber())
    setAnsi(lines.takeLong(WHOLE_LINE) >= 1);
  else {
    setAnsi(startsWithWord(lines, "ANSI"));
    lines.skipLine();
  }
  lines.takeText(NODE_MAX, callerInfo.nodeNumber);
  return true;
}

// The door's start time as HH:MM: text drop files carry no logon time.
void stampLogonTime() {
  const DosTime now = dosGetTime();
  char* t = callerInfo.logonTime;
  t[0] = static_cast<char>('0' + now.hour / 10 % 10);
  t[1] = static_cast<char>('0' + now.hour % 10);
  t[2] = ':';
  t[3] = static_cast<char>('0' + now.minute / 10 % 10);
  t[4] = static_cast<char>('0' + now.minute % 10);
  t[5] = '\0';
}

}  // namespace

// Reads the whole file (up to the buffer) in one go, then the kind's lines.
int readTextDropFile(const char* path) {
  dropFileProblem = "";
  bool (*readKind)(LineCursor&) = nullptr;
  switch (callerInfo.dropKind) {
    case DropFileKind::DoorSys: readKind = readDoorSys; break;
    case DropFileKind::DorinfoDef: readKind = readDorinfoDef; break;
    case DropFileKind::CallinfoBbs: readKind = readCallinfoBbs; break;
    case DropFileKind::GenericSys: readKind = readGenericSys; break;
    case DropFileKind::Door32Sys: readKind = readDoor32Sys; break;
    default: return DOOR_UNKNOWN_KIND;
  }
  DosFile file;
  if (!file.open(path, DosAccess::ReadWrite, DosShare::DenyNone, DosNames::AnyCase, DosLinks::Follow)) return DOOR_CANNOT_OPEN;
  int count = 0;
  while (count < READ_BUFFER_SIZE) {
    const int32_t n = file.read(readBuffer + count, READ_BUFFER_SIZE - count);
    if (n <= 0) break;
    count += n;
  }
  if (count == 0) return DOOR_UNUSABLE;
  splitLines(count);
  callerTerminal.displayOn = true;
  LineCursor lines;
  if (!readKind(lines)) return DOOR_UNUSABLE;
  stampLogonTime();
  file.close();
  callerInfo.textDropFile = true;
  return DOOR_READY;
}
