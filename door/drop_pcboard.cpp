// Reader of PCBoard's binary system file, both layouts (see drop_files.h).
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "door/caller_info.h"
#include "door/drop_files.h"
#include "door/msbin.h"
#include "door/pcboard_layout.h"
#include "pc/files.h"
#include "pc/little_endian.h"

namespace {

constexpr int NAME_FIELD = 25;
constexpr int FIRST_NAME_FIELD = 15;
constexpr int NAME_PIECES = 3;
constexpr int SECONDS_PER_MINUTE = 60;
constexpr uint8_t GRAPHICS_NONE = '7';  // the BBS's "no graphics" mark

int16_t word16(int offset) { return getI16(pcboardCopy.bytes + offset); }

// Bit 0 of the byte at `offset`: the BBS writes "-1" or " 0", so the first
// character of a flag word decides, and its low bit is the low bit of the word.
bool bit0(int offset) { return (pcboardCopy.bytes[offset] & 1) != 0; }

// Copies a `width`-byte field up to, not including, its first blank into `out`
// (which holds width + 1 bytes).
void takeWord(int offset, int width, char* out) {
  int n = 0;
  while (n < width && pcboardCopy.bytes[offset + n] != ' ') {
    out[n] = static_cast<char>(pcboardCopy.bytes[offset + n]);
    ++n;
  }
  out[n] = '\0';
}

// Reads a 25-byte name field as at most three blank-separated pieces; see the
// header for why a short name keeps trailing blanks. The result never exceeds
// the field, so `userName` cannot overflow.
void takeName(int offset, char* out) {
  const uint8_t* field = pcboardCopy.bytes + offset;
  int from = 0;
  int n = 0;
  for (int piece = 0; piece < NAME_PIECES; ++piece) {
    if (piece > 0) {
      // `from` is at the blank that ended the previous piece.
      if (from >= NAME_FIELD || from + 1 >= NAME_FIELD) break;
      ++from;
      out[n++] = ' ';
    }
    while (from < NAME_FIELD && field[from] != ' ') out[n++] = static_cast<char>(field[from++]);
  }
  out[n] = '\0';
}

// ansi from a graphics value: the "no graphics" mark leaves it off, any other
// value's bit 0 decides; ansi on also allows ANSI screen control.
void takeGraphics(int value) {
  callerTerminal.ansi = value != GRAPHICS_NONE && (value & 1) != 0;
  if (callerTerminal.ansi) callerTerminal.ansiControl = true;
}

// The node byte in decimal, cut at the two characters `nodeNumber` holds
// (a node above 99 cannot be shown in full and must not overrun the field).
void takeNodeNumber(uint8_t value) {
  char digits[4];
  int n = 0;
  if (value >= 100) digits[n++] = static_cast<char>('0' + value / 100);
  if (value >= 10) digits[n++] = static_cast<char>('0' + value / 10 % 10);
  digits[n++] = static_cast<char>('0' + value % 10);
  if (n > NODE_MAX) n = NODE_MAX;
  std::memcpy(callerInfo.nodeNumber, digits, n);
  callerInfo.nodeNumber[n] = '\0';
}

// True when the first-name field at `offset` holds a word.
bool hasFirstName(int offset) {
  char firstName[FIRST_NAME_FIELD + 1];
  takeWord(offset, FIRST_NAME_FIELD, firstName);
  return firstName[0] != '\0';
}

// Fields of the current layout; false when the first name is empty.
bool readCurrentLayout() {
  if (!hasFirstName(PCB_FIRST_NAME)) return false;
  callerInfo.errorCorrected = bit0(PCB_ERROR_CORRECTED);
  takeGraphics(pcboardCopy.bytes[PCB_GRAPHICS]);
  takeWord(PCB_DTE_SPEED, SPEED_MAX, callerInfo.dteSpeed);
  takeWord(PCB_CONNECT_SPEED, SPEED_MAX, callerInfo.connectSpeed);
  callerInfo.userRecordNumber = word16(PCB_USER_RECORD);
  takeWord(PCB_LOGON_TIME, HHMM_MAX, callerInfo.logonTime);
  callerInfo.creditMinutes = word16(PCB_CREDIT);
  takeName(PCB_USER_NAME, callerInfo.userName);
  callerInfo.minutesLeftAtStart = word16(PCB_MINUTES_LEFT);
  takeNodeNumber(pcboardCopy.bytes[PCB_NODE]);
  takeWord(PCB_EVENT_TIME, HHMM_MAX, callerInfo.eventTime);
  callerInfo.eventActive = bit0(PCB_EVENT_ACTIVE);
  callerInfo.eventSlide = bit0(PCB_EVENT_SLIDE);
  callerInfo.comPort = static_cast<int16_t>(pcboardCopy.bytes[PCB_COM_PORT] - '0');
  if (bit0(PCB_ANSI_CONTROL)) callerTerminal.ansiControl = true;
  return true;
}

// Fields of the older layout; false when the first name is empty.
bool readOlderLayout() {
  if (!hasFirstName(PCB_OLD_FIRST_NAME)) return false;
  callerInfo.pcboardOldLayout = true;
  takeWord(PCB_OLD_CONNECT_SPEED, 4, callerInfo.connectSpeed);
  if (callerInfo.connectSpeed[0] == 'L') {
    std::strcpy(callerInfo.connectSpeed, "Local");
    callerInfo.comPort = 0;
  } else {
    callerInfo.comPort = 1;
  }
  takeName(PCB_OLD_USER_NAME, callerInfo.userName);
  takeGraphics(static_cast<uint16_t>(word16(PCB_OLD_GRAPHICS)));
  callerInfo.userRecordNumber = word16(PCB_OLD_USER_RECORD);
  // 32-bit seconds, then minutes clamped to 16 bits: a damaged real gives a
  // long call, never a wrapped negative one.
  int32_t minutes = msbinToInt(pcboardCopy.bytes + PCB_OLD_SECONDS_ALLOWED) / SECONDS_PER_MINUTE;
  if (minutes > INT16_MAX) minutes = INT16_MAX;
  if (minutes < INT16_MIN) minutes = INT16_MIN;
  callerInfo.minutesAllowed = static_cast<int16_t>(minutes);
  takeWord(PCB_OLD_LOGON_TIME, HHMM_MAX, callerInfo.logonTime);
  callerInfo.creditMinutes = word16(PCB_OLD_CREDIT);
  callerInfo.errorCorrected = bit0(PCB_OLD_ERROR_CORRECTED);
  return true;
}

}  // namespace

// Reads the first 160 bytes, keeps the file locked for the write-back at exit,
// then interprets the layout the colon at offset 114 names.
int readPcboardSys(const char* path) {
  delete pcboardCopy.file;
  pcboardCopy = PcboardCopy{};
  std::unique_ptr<DosFile> file(new (std::nothrow) DosFile);
  if (!file) return DOOR_NO_MEMORY;
  if (!file->open(path, DosAccess::ReadWrite, DosShare::DenyAll, DosNames::AnyCase, DosLinks::Follow)) return DOOR_CANNOT_OPEN;
  int32_t got = 0;
  while (got < PCBOARD_COPY_SIZE) {
    int32_t n = file->read(pcboardCopy.bytes + got, PCBOARD_COPY_SIZE - got);
    if (n <= 0) break;
    got += n;
  }
  if (got <= 0 || !file->seek(0)) return DOOR_UNUSABLE;
  pcboardCopy.length = got;

  callerTerminal.displayOn = bit0(PCB_DISPLAY);
  callerInfo.printerOn = bit0(PCB_PRINTER);
  callerInfo.pageBellOn = bit0(PCB_PAGE_BELL);
  callerInfo.callerAlarmOn = bit0(PCB_CALLER_ALARM);
  callerInfo.dropKind = DropFileKind::PcboardSys;

  bool allBlank = true;
  for (int i = 0; i < PCB_BLANK_CHECK_WIDTH; ++i)
    if (pcboardCopy.bytes[PCB_BLANK_CHECK + i] != ' ') allBlank = false;
  if (allBlank) return DOOR_UNUSABLE;

  bool usable = pcboardCopy.bytes[PCB_LAYOUT_MARK] == PCB_CURRENT_LAYOUT_MARK ? readCurrentLayout() : readOlderLayout();
  if (!usable) return DOOR_UNUSABLE;
  pcboardCopy.file = file.release();
  return DOOR_READY;
}
