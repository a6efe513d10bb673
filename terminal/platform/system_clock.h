// The host's clocks, for the backends (platform-internal).
#pragma once

#include <cstdint>

#include "terminal/platform/clock.h"

uint64_t systemMonotonicMs();
void systemWallClock(DosDate& date, DosTime& time);
