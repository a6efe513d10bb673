// Tick watchdog.
#include "terminal/tick_watchdog.h"

#include "terminal/session_flags.h"
#include "terminal/interrupt_guard.h"
#include "pc/pc.h"
#include "terminal/port.h"
#include "terminal/serial.h"

namespace {

constexpr TickWatchdogState INITIAL = {0, 10, 0, 0, 2, 5, 0, 0, 0};
constexpr uint16_t CARRIER_RELOAD = 9;
constexpr uint16_t CARRIER_MISSES_ALLOWED = 9;
constexpr uint16_t TICKS_PER_STEP = 18;   // a step when the count exceeds this: every 19 ticks
constexpr uint8_t STEPS_PER_MINUTE = 59;
constexpr uint8_t BELL = 7;

InterruptHandler previousTimer = nullptr;

// The host says the caller is gone (a BBS ending the door with SIGHUP or
// SIGTERM): the line is lost now, not after ten samples, and the modem
// sequence of a hang-up is skipped, since the host may kill the door within a
// quarter of a second.
void takeHostHangUp() {
  if (callerTerminal.localMode || !serialPort.portActive || remoteOff) return;
  if (!pcBackend().lineHangUpSignalled()) return;
  hangUpOnCarrierLoss = 0;
  remoteOff = 1;
  exitReason = CarrierLost;
  sessionEnded = 1;
}

void sampleCarrier() {
  if (callerTerminal.localMode || !serialPort.portActive) return;
  if (--tickWatchdog.carrierCountdown != 0) return;
  tickWatchdog.carrierCountdown = CARRIER_RELOAD;
  if (carrierPresent()) return;
  if (++tickWatchdog.noCarrierSamples > CARRIER_MISSES_ALLOWED) {
    remoteOff = 1;
    exitReason = CarrierLost;
    sessionEnded = 1;
  }
}

void secondStep() {
  TickWatchdogState& w = tickWatchdog;
  if (serialPort.portActive && !serialPort.useFossil) watchOutputStall();
  if (++w.minuteSeconds == STEPS_PER_MINUTE) {
    w.minuteSeconds = 0;
    minuteFlag = 1;
  }
  if (++w.idleSeconds != STEPS_PER_MINUTE) return;
  w.idleSeconds = 0;
  ++w.idleMinutes;
  if (w.idleMinutes < w.warnMinutes) return;
  if (w.idleMinutes == w.timeoutMinutes) {
    inactivityExpired = 1;
    exitReason = KeyboardTimeout;
    sendCharDirect(BELL);
    sessionEnded = 1;
  } else {
    sendCharDirect(BELL);
  }
}

}  // namespace

TickWatchdogState tickWatchdog = INITIAL;

void setInactivityLimits(uint8_t warnMinute, uint8_t timeoutMinute) {
  tickWatchdog.warnMinutes = warnMinute;
  tickWatchdog.timeoutMinutes = timeoutMinute;
}

void resetInactivity() {
  InterruptsOff off;
  tickWatchdog.idleSeconds = 0;
  tickWatchdog.idleMinutes = 0;
}

void tickHandler(Regs& regs) {
  disableInterrupts();
  if (!tickWatchdog.watchdogBusy) {
    tickWatchdog.watchdogBusy = 1;
    enableInterrupts();
    takeHostHangUp();
    if (!remoteOff) {
      ++tickWatchdog.tickCount;
      sampleCarrier();
      if (!remoteOff && tickWatchdog.tickCount > TICKS_PER_STEP) {
        tickWatchdog.tickCount = 0;
        secondStep();
      }
    }
    // Only the entry that set the guard clears it: a guard set by the sysop's
    // shell (or an outer entry) stays set, so the suspension lasts.
    tickWatchdog.watchdogBusy = 0;
  }
  enableInterrupts();
  if (previousTimer) previousTimer(regs);
}

void sendCharDirect(uint8_t byte) {
  if (callerTerminal.displayOn) {
    Regs r;
    r.ax = hiLo(0x0E, byte);
    int86(VEC_VIDEO, r);
  }
  if (callerTerminal.localMode || !serialPort.portActive || serialPort.txBusy) return;
  if (!carrierPresent() || inactivityExpired) {
    sessionEnded = 1;
    return;
  }
  if (serialPort.useFossil) {
    Regs r;
    r.ax = hiLo(0x01, byte);
    r.dx = static_cast<uint16_t>(serialPort.comPort);
    int86(VEC_FOSSIL, r);
    return;
  }
  // A line that does not drain (a caller who stopped reading) leaves the
  // beep unsent: the watchdog runs inside the tick and must not stop there.
  if (!transmitterEmptied()) return;
  InterruptsOff off;
  outb(static_cast<uint16_t>(serialPort.baseAddress + UART_THR), byte);
}

void installTickWatchdog() {
  previousTimer = getVector(VEC_TIMER);
  setVector(VEC_TIMER, tickHandler);
}

void removeTickWatchdog() {
  InterruptsOff off;
  setVector(VEC_TIMER, previousTimer);
}

void resetTickWatchdog() {
  tickWatchdog = INITIAL;
  previousTimer = nullptr;
}
