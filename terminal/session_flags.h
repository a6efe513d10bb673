// The session flags and the few caller facts the terminal layers read.
//
// The door fills `callerTerminal` from the drop file at start-up; the output
// and input layers, the console and the serial driver read it. The session
// flags are set by whoever decides that the door must end (time limit, sysop,
// tick watchdog, serial driver, Ctrl-Break) and read by every wait loop.
// Interrupt code may store the flags: each is a single 16-bit (or, for
// `exitReason`, 8-bit) word holding 0 or 1, so a store is never seen half done.
#pragma once

#include <cstdint>

struct CallerTerminal {
  bool localMode;    // no port: everything stays on the local screen
  bool ansi;         // the caller takes ANSI colour
  bool ansiControl;  // ANSI screen control may be sent
  bool displayOn;    // output mirrored on the local screen
};

extern CallerTerminal callerTerminal;

// Why the session ended; indexes the exit messages.
enum ExitReason : uint8_t {
  Normal = 0,
  CarrierLost = 1,
  KeyboardTimeout = 2,
  SysopReturn = 3,
  TimeExpired = 4,
};

// Session flags: 16-bit words holding 0 or 1, all 0 at program start.
extern volatile int16_t sessionEnded;
extern volatile uint8_t exitReason;
extern volatile int16_t remoteOff;
extern volatile int16_t minuteFlag;
extern volatile int16_t inactivityExpired;
extern int16_t hangUpOnCarrierLoss;

// Puts the caller's terminal facts and every flag back to program start.
void resetSessionFlags();
