// The tick watchdog's state: the handler on the timer tick that samples the
// carrier, counts the caller's inactivity and raises the minute flag.
//
// `watchdogBusy` is its re-entry guard; the sysop shell sets it (interrupts
// disabled for the store) for as long as the command processor runs, which
// suspends the watchdog meanwhile: no carrier samples, no inactivity count, no
// minute flag.
#pragma once

#include <cstdint>

struct TickWatchdogState {
  uint16_t tickCount;
  uint16_t carrierCountdown;
  uint16_t watchdogBusy;
  uint16_t noCarrierSamples;
  uint8_t warnMinutes;
  uint8_t timeoutMinutes;
  uint8_t idleMinutes;
  uint8_t idleSeconds;
  uint8_t minuteSeconds;
};

extern TickWatchdogState tickWatchdog;

void resetTickWatchdog();  // program-start state (tests)
