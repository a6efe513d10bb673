// The tick watchdog on the timer interrupt (08h), chained to the handler it
// found there: it samples the carrier every 9 ticks and ends the session at
// the tenth sample without one (over the whole session, never reset), beeps
// when the caller has been idle for `warnMinutes` and ends the session at
// `timeoutMinutes`, and raises `minuteFlag` every 59 one-second steps of 19
// ticks (1121 ticks). It only sets flags (and writes the beep outside the
// queues, or leaves it unsent when the transmitter does not empty); it never
// prints text or calls DOS. Once a second it also looks whether queued
// output moves (serial.h, txStalled).
//
// Installed by openPort and removed by restorePort in every mode.
// `watchdogBusy` is its re-entry guard; the sysop shell sets it (interrupts
// disabled for the store) for as long as the command processor runs, which
// suspends the watchdog meanwhile: no carrier samples, no inactivity count, no
// minute flag. After remoteOff nothing more is counted.
#pragma once

#include <cstdint>

struct Regs;

struct TickWatchdogState {
  uint16_t tickCount;
  uint16_t carrierCountdown;
  uint16_t watchdogBusy;      // also set by the sysop shell while it runs
  uint16_t noCarrierSamples;
  uint8_t warnMinutes;
  uint8_t timeoutMinutes;
  uint8_t idleMinutes;
  uint8_t idleSeconds;
  uint8_t minuteSeconds;
};

extern TickWatchdogState tickWatchdog;

void setInactivityLimits(uint8_t warnMinute, uint8_t timeoutMinute);
// A key from the caller or the sysop: the idle count starts again.
void resetInactivity();
void tickHandler(Regs& regs);
// One byte outside the transmit queue, to the local screen too (the beep).
void sendCharDirect(uint8_t byte);

void installTickWatchdog();
void removeTickWatchdog();  // the timer vector is written with interrupts off

void resetTickWatchdog();   // program-start state (tests)
