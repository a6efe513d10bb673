// Sysop status rows.
#include "door/status_line.h"

#include <cstdio>
#include <cstring>

#include "door/caller_info.h"
#include "door/pcboard_layout.h"
#include "door/hot_keys.h"
#include "door/session_clock.h"
#include "terminal/console.h"
#include "pc/pc.h"
#include "terminal/serial.h"

// Draws the two rows below the caller's screen, one page at a time as statusPage selects.
// statusLineDraw saves the cursor and colour, opens the full screen, draws the node cell and then
// the page, and puts everything back. It sets statusBusy but leaves it on: statusLineUpdate,
// statusLineHide and statusLineNextPage test it before they draw and clear it afterwards, so other
// callers of statusLineDraw must do the same. The normal page builds its rows in statusRow24 and
// statusRow25 before printing them.
int16_t statusPage = STATUS_NORMAL;
char statusRow24[STATUS_ROW_SIZE];
char statusRow25[STATUS_ROW_SIZE];
const char STATUS_IDENTIFICATION[21] = "TALLYKIN 1.08 TK/LNX";

namespace {

constexpr uint8_t NODE_COLOUR = 0x0B;
constexpr uint8_t BAR_COLOUR = 0x70;
constexpr uint8_t ALARM_COLOUR = 0xF0;
constexpr int ROW24 = 24;
constexpr int ROW25 = 25;
constexpr int FLAG_COLUMN = 74;

const char HELP_ROW24[] = " Alt ->  N=Next X=DOS H=Com port status";
const char HELP_ROW25[] = " F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat";

// Appends to a row buffer, never past its end.
void append(char* row, const char* text) {
  size_t used = std::strlen(row);
  size_t room = STATUS_ROW_SIZE - 1 - used;
  size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(row + used, text, n);
  row[used + n] = '\0';
}

// A row already at or past the length is left as it is, so a long name pushes later text to the
// right.
void padTo(char* row, size_t length) {
  if (length > STATUS_ROW_SIZE - 1) length = STATUS_ROW_SIZE - 1;
  size_t used = std::strlen(row);
  while (used < length) row[used++] = ' ';
  row[used] = '\0';
}

// One cell written where the cursor stands, without moving it: the 80th
// column of row 25 cannot be written by an advancing write without scrolling.
void writeInPlace(uint8_t ch, uint8_t attribute) {
  Regs r;
  r.ax = hiLo(0x09, ch);
  r.bx = attribute;
  r.cx = 1;
  int86(VEC_VIDEO, r);
}

// BIOS video function 08h returns the character in AL and its attribute in AH; only the character
// is wanted.
uint8_t characterAtCursor() {
  Regs r;
  r.ax = 0x0800;
  int86(VEC_VIDEO, r);
  return r.al();
}

bool olderPcboardOrGeneric() {
  return (callerInfo.dropKind == DropFileKind::PcboardSys && callerInfo.pcboardOldLayout) ||
         callerInfo.dropKind == DropFileKind::GenericSys;
}

bool pcboardFile() { return callerInfo.dropKind == DropFileKind::PcboardSys && !callerInfo.textDropFile; }

// Leaves the cursor just after the cell and the bar colour set; the normal, help and
// communications pages print their first text from there without placing the cursor.
void drawNodeCell() {
  setCursor(ROW24, 1);
  setLocalColour(olderPcboardOrGeneric() ? BAR_COLOUR : NODE_COLOUR);
  localPrint(callerInfo.nodeNumber);
  if (callerInfo.nodeNumber[0]) localPrint(" ");
  setLocalColour(BAR_COLOUR);
}

void drawNormalPage() {
  refreshCurrentTime();
  const DropFileKind kind = callerInfo.dropKind;

  char* row = statusRow24;
  row[0] = '\0';
  if (kind != DropFileKind::GenericSys) {
    append(row, "(");
    append(row, callerInfo.connectSpeed);
    append(row, callerInfo.errorCorrected && !callerTerminal.localMode ? "E) " : ") ");
  }
  append(row, callerInfo.userRecordNumber == 1 ? "SYSOP" : callerInfo.userName);
  if (callerInfo.city[0]) {
    append(row, " - ");
    append(row, callerInfo.city);
  }
  // The node cell takes the number and one space, so a one-character number fills 2 columns, this
  // text 66 and the clock 12, which makes 80.
  padTo(row, 67 - std::strlen(callerInfo.nodeNumber));
  char clock[16];
  // %.5s keeps HH:MM and drops the seconds.
  std::snprintf(clock, sizeof clock, "%.5s %.5s ", currentTime, callerInfo.logonTime);
  append(row, clock);
  localPrint(row);  // the 80th column ends in row 25, column 1 (statusBusy)

  row = statusRow25;
  row[0] = '\0';
  append(row, startDate);
  if (kind == DropFileKind::DoorSys || kind == DropFileKind::DorinfoDef || kind == DropFileKind::CallinfoBbs ||
      kind == DropFileKind::Door32Sys) {
    append(row, "  Sec=");
    append(row, callerInfo.securityText);
  }
  append(row, "          ");
  if (kind == DropFileKind::PcboardSys || kind == DropFileKind::GenericSys) {
    if (callerInfo.callerAlarmOn) append(row, "(A)");
    if (callerInfo.pageBellOn) append(row, "(B)");
    if (callerInfo.printerOn) append(row, "(P)");
  }
  padTo(row, 45);
  append(row, "ALT-H=Help");
  padTo(row, 59);
  // 59 columns and the 20 characters of the mark end at column 79, which leaves the 80th cell
  // untouched.
  append(row, STATUS_IDENTIFICATION);
  setCursor(ROW25, 1);
  localPrint(row);

  // Drawn last, because the space between the two clock times falls on column 74 and would wipe
  // the flag.
  drawSysopFlagCell();
}

void putAt(int row, int column, const char* text) {
  setCursor(row, column);
  localPrint(text);
}

void drawCommsPage() {
  sampleModemLines();
  char text[48];
  std::snprintf(text, sizeof text, " DTE Baud: %s", callerInfo.dteSpeed);
  localPrint(text);
  std::snprintf(text, sizeof text, " ErrCorr: %s", callerInfo.errorCorrected ? "Yes" : "No");
  putAt(ROW24, 20, text);
  std::snprintf(text, sizeof text, " Carrier : %s", callerInfo.connectSpeed);
  putAt(ROW25, 3, text);
  // The UART is told by the transmit burst size, except when the speed text starts with L, where
  // none is named.
  const char* uart = callerInfo.connectSpeed[0] == 'L'     ? "N/A"
                     : serialPort.txBurstSize == 15 ? "16550A FIFO enabled"
                                                    : "8250/16450";
  std::snprintf(text, sizeof text, " Uart   : %s", uart);
  putAt(ROW25, 20, text);

  char lines[] = " CTS:   DCD:  ";
  // ctsDown holds the opposite sense of the other three line flags, hence the swapped digits.
  lines[6] = serialPort.ctsDown ? '0' : '1';
  lines[13] = serialPort.dcdUp ? '1' : '0';
  putAt(ROW24, 50, lines);
  // Both templates are 14 characters long, so the buffer fits and the digits go to the same
  // positions 6 and 13.
  std::strcpy(lines, " DSR:   DTR:  ");
  lines[6] = serialPort.dsrUp ? '1' : '0';
  lines[13] = serialPort.dtrUp ? '1' : '0';
  putAt(ROW25, 50, lines);

  if (serialPort.xoffReceived) {
    setLocalColour(ALARM_COLOUR);
    putAt(ROW25, 67, "FLOW");
  }
  if (serialPort.txOverflows != 0) {
    setLocalColour(ALARM_COLOUR);
    putAt(ROW24, 67, "TQUEUE FULL");
  }
  setLocalColour(BAR_COLOUR);
}

void drawBlankPage() {
  setLocalColour(BAR_COLOUR);
  char blanks[81];
  std::memset(blanks, ' ', 80);
  blanks[80] = '\0';
  setCursor(ROW24, 1);
  localPrint(blanks);
  // Row 25 gets only 79 blanks by printing; the last cell is written in place so that the screen
  // does not scroll.
  blanks[79] = '\0';
  setCursor(ROW25, 1);
  localPrint(blanks);
  writeInPlace(' ', BAR_COLOUR);
}

}  // namespace

void drawSysopFlagCell() {
  if (!callerTerminal.displayOn || !pcboardFile()) return;
  setCursor(ROW24, FLAG_COLUMN);
  uint8_t flag;
  // Without a letter key the cell shows the copy's byte, or a space if the copy is too short. With
  // one, the letter is a toggle against what the screen shows: if it already stands there, the
  // cell and the copy's byte become a space. The cursor must therefore be on the cell before it is
  // read.
  if (lastFlagKey == FLAG_KEY_OTHER) {
    flag = pcboardCopy.length > PCB_SYSOP_FLAG ? pcboardCopy.bytes[PCB_SYSOP_FLAG] : ' ';
  } else {
    uint8_t letter = FLAG_LETTERS[lastFlagKey];
    flag = characterAtCursor() == letter ? ' ' : letter;
  }
  if (pcboardCopy.length > PCB_SYSOP_FLAG) pcboardCopy.bytes[PCB_SYSOP_FLAG] = flag;
  writeInPlace(flag, flag == ' ' ? BAR_COLOUR : ALARM_COLOUR);
}

void statusLineDraw() {
  // Taken before the window changes, so that the caller's output resumes where it stopped.
  int row = cursorRow();
  int column = cursorColumn();
  uint8_t colour = localColour();
  statusBusy = 1;
  fullScreenWindow();

  if (statusPage != STATUS_BLANK) drawNodeCell();
  switch (statusPage) {
    case STATUS_HELP:
      localPrint(HELP_ROW24);
      putAt(ROW25, 3, HELP_ROW25);
      break;
    case STATUS_COMMS:
      drawCommsPage();
      break;
    case STATUS_FLAG_CELL:
      drawSysopFlagCell();
      // The flag cell is a one-time draw over the rows, so the page number returns to normal.
      statusPage = STATUS_NORMAL;
      break;
    case STATUS_BLANK:
      drawBlankPage();
      break;
    default:
      statusPage = STATUS_NORMAL;
      [[fallthrough]];
    case STATUS_NORMAL:
      drawNormalPage();
      break;
  }

  protectStatusLines();
  setCursor(row, column);
  setLocalColour(colour);
}

void statusLineUpdate() {
  if (!statusBusy && callerTerminal.displayOn) {
    statusPage = STATUS_NORMAL;
    statusLineDraw();
    statusBusy = 0;
  }
  // Cleared even when nothing was drawn, so a skipped redraw is not made up until the flag is set
  // again.
  minuteFlag = 0;
}

void statusLineHide() {
  if (!callerTerminal.displayOn || statusBusy) return;
  int16_t page = statusPage;
  // statusLineDraw chooses by statusPage, so the blank page is put in only for the call and the
  // real one restored.
  statusPage = STATUS_BLANK;
  statusLineDraw();
  statusPage = page;
  statusRow24[0] = '\0';
  statusRow25[0] = '\0';
  minuteFlag = 0;
  statusBusy = 0;
}

void statusLineNextPage() {
  if (statusBusy || !callerTerminal.displayOn) return;
  // Blanks first, since the communications page writes separate pieces and old text would show
  // between them. Hiding keeps the page number, so the step counts from the page that was shown;
  // it also clears statusBusy, which the next draw sets again.
  statusLineHide();
  ++statusPage;
  statusLineDraw();
  statusBusy = 0;
}

void resetStatusLine() {
  statusPage = STATUS_NORMAL;
  statusRow24[0] = '\0';
  statusRow25[0] = '\0';
}
