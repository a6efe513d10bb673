// Date, time of day and the timer tick of the emulated PC.
//
// The clock is the backend's: the host's system clock in the program, a
// virtual clock in the tests (which start it at a chosen date and time and let
// idling jump to the next event). The 18.2 Hz tick is derived from the
// monotonic millisecond count: tick n falls at n * 65536 / 1193182 seconds.
// Main flow only; interrupt code reads nothing here but the tick count.
#pragma once

#include <cstdint>

struct DosDate {
  int16_t year;   // e.g. 2026
  uint8_t month;  // 1-12
  uint8_t day;    // 1-31
};

struct DosTime {
  uint8_t hour;    // 0-23
  uint8_t minute;  // 0-59
  uint8_t second;  // 0-59
};

DosDate dosGetDate();  // DOS function 2Ah
DosTime dosGetTime();  // DOS function 2Ch

// BIOS tick counter (0040:006Ch), advanced by the default tick handler.
uint32_t biosTickCount();

// Busy waits of the door: on the host they sleep, delivering the interrupts
// that fall due meanwhile; on the virtual clock time jumps.
void delayMs(uint32_t milliseconds);
void delaySeconds(uint16_t seconds);
