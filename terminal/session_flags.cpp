// Storage of the session flags and the caller's terminal facts.
#include "terminal/session_flags.h"

CallerTerminal callerTerminal;
volatile int16_t sessionEnded;
volatile uint8_t exitReason;
volatile int16_t remoteOff;
volatile int16_t minuteFlag;
volatile int16_t inactivityExpired;
int16_t hangUpOnCarrierLoss;

void resetSessionFlags() {
  callerTerminal = CallerTerminal{};
  sessionEnded = 0;
  exitReason = Normal;
  remoteOff = 0;
  minuteFlag = 0;
  inactivityExpired = 0;
  hangUpOnCarrierLoss = 0;
}
