// The host's clocks, for the backends (platform-internal): the kernel's
// monotonic clock and its time of day, read at every call (through the
// kernel's time page, no system call).
#pragma once

#include <cstdint>

#include "pc/clock.h"

// Milliseconds on the monotonic clock; never less than an earlier result.
uint64_t systemMonotonicMs();
// The local date and time of day.
void systemWallClock(DosDate& date, DosTime& time);
