// The host's clocks, for the backends (platform-internal).
//
// Both are read on every turn of a wait loop and at every tick, so they are
// read without the kernel where that is safe: on a virtual machine the first
// read of the kernel's clock page after a sleep costs microseconds, more than
// all the rest of an idle door's work for the tick. Where the CPU's
// time-stamp counter runs at one rate in every state and the kernel keeps its
// own time with it (its clock source is "tsc"), the time is the counter
// scaled to the kernel's monotonic clock and re-anchored on that clock once a
// second; the time of day is that plus the kernel's offset between the two,
// taken at the same anchor, so a change of the system time shows within a
// second. Elsewhere both are the kernel's clocks, read at every call.
#pragma once

#include <cstdint>

#include "pc/clock.h"

// Milliseconds on the monotonic clock; never less than an earlier result.
uint64_t systemMonotonicMs();
// The local date and time of day.
void systemWallClock(DosDate& date, DosTime& time);
