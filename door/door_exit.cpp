// Door exit.
#include "door/door_exit.h"

#include "door/caller_info.h"
#include "door/pcboard_layout.h"
#include "door/minutes.h"
#include "terminal/output.h"
#include "pc/clock.h"
#include "pc/files.h"
#include "pc/little_endian.h"
#include "terminal/port.h"
#include "terminal/serial.h"

// Ends a door session: doorExit writes the PCBoard credit back, shows the message for the exit
// reason and restores the port. With the remote side on, the text goes out through printChar; with
// it off, through printLocal, after a possible hang-up. The exitReason value indexes this table,
// so the order of the entries matters.
const char* const EXIT_MESSAGES[5] = {
    "Returning to system, Please wait...      \r\n",
    "\r\n\aCARRIER LOST!!",
    "\r\n\aAutomatic disconnect, Keyboard Timeout!",
    "\r\n\aSysop has requested your return to the board...",
    "\r\n\a Returning to system, time Expired!",
};

namespace {

constexpr int16_t EXIT_COLOUR = 13;

void writeBackPcboardCopy() {
  callerInfo.creditMinutesAtStart = addMinutes(callerInfo.creditMinutesAtStart, callerInfo.creditMinutes);
  // Zeroed once added, so the same minutes cannot be counted twice.
  callerInfo.creditMinutes = 0;
  int at = callerInfo.pcboardOldLayout ? PCB_OLD_CREDIT : PCB_CREDIT;
  uint16_t credit = static_cast<uint16_t>(callerInfo.creditMinutesAtStart);
  // A file shorter than the copy gets back only the bytes it had.
  if (at + 1 < pcboardCopy.length) {
    putU16(pcboardCopy.bytes + at, credit);
  }
  if (pcboardCopy.file) {
    pcboardCopy.file->writeAt(0, pcboardCopy.bytes, static_cast<uint32_t>(pcboardCopy.length));
    pcboardCopy.file->close();
    delete pcboardCopy.file;
    pcboardCopy.file = nullptr;
  }
}

}  // namespace

void hangUp() {
  if (!serialPort.portActive) return;
  // A modem commonly drops the call when DTR falls; the pauses give it time before the command.
  lowerDtr();
  delaySeconds(2);
  raiseDtr();
  delaySeconds(1);
  sendRaw("ATH1\r");
}

void doorExit() {
  if (callerInfo.dropKind == DropFileKind::PcboardSys && !callerInfo.textDropFile) writeBackPcboardCopy();

  // A modem holding CTS down, or a caller who stopped reading, would keep the
  // queued output for ever.
  if (serialPort.ctsDown || serialPort.txStalled) discardTransmitQueue();
  bool bothSides = !remoteOff;
  if (bothSides) {
    newLine();
    if (callerTerminal.ansi) setColour(EXIT_COLOUR);
  } else if (!serialPort.ctsDown) {
    // Replaces whatever reason was set before, so the message chosen below is the carrier one.
    exitReason = CarrierLost;
    callerTerminal.displayOn = true;
    if (hangUpOnCarrierLoss) hangUp();
  }

  // A reason of 5 or more would read past the table, so it falls back to message 0.
  uint8_t reason = exitReason < 5 ? exitReason : static_cast<uint8_t>(Normal);
  const char* message = EXIT_MESSAGES[reason];
  if (bothSides) {
    for (const char* p = message; *p; ++p) printChar(static_cast<uint8_t>(*p));
  } else {
    printLocal(message);
  }

  // restorePort runs with sessionEnded at 0; the saved value returns afterwards.
  int16_t ended = sessionEnded;
  sessionEnded = 0;
  restorePort();
  sessionEnded = ended;
}
