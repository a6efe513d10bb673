// Port set-up and restore: the parts every mode shares.
#include "terminal/port.h"

#include "terminal/session_flags.h"
#include "terminal/console.h"
#include "terminal/platform/pc.h"
#include "terminal/serial.h"

namespace {
InterruptHandler savedBreakVector = nullptr;
}

void breakHandler(Regs&) { sessionEnded = 1; }

void openPort(int16_t comPort) {
  (void)comPort;
  // With a remote caller the UART (or FOSSIL) set-up comes first: selectPort,
  // the serial vector, the saved LCR, MCR and PIC mask. The serial driver
  // brings that part; without it no port becomes active.
  serialPort.xoffSent = 0;
  serialPort.xoffReceived = 0;
  serialPort.txOverflows = 0;
  serialPort.ctrlKReceived = 0;
  serialPort.carrierWatch = 1;

  // The timer tick (08h) goes to the tick watchdog once it exists; until
  // then the BIOS handler keeps the vector.
  installConsoleHooks();
  savedBreakVector = getVector(VEC_CTRL_BREAK);
  setVector(VEC_CTRL_BREAK, breakHandler);
  serialPort.hooksInstalled = 1;
}

void restorePort() {
  // The UART or FOSSIL give-back (drain, IER/LCR/MCR, FIFO, PIC bit, serial
  // vector) happens here for an active port.
  serialPort.portActive = 0;
  if (serialPort.hooksInstalled) {
    removeConsoleHooks();
    setVector(VEC_CTRL_BREAK, savedBreakVector);
    serialPort.hooksInstalled = 0;
  }
  enableInterrupts();
}
