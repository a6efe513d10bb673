// Tick watchdog state. The handler itself comes with the serial driver's
// timer-tick hook; until then the BIOS keeps vector 08h.
#include "terminal/tick_watchdog.h"

namespace {
constexpr TickWatchdogState INITIAL_WATCHDOG = {0, 10, 0, 0, 2, 5, 0, 0, 0};
}

TickWatchdogState tickWatchdog = INITIAL_WATCHDOG;

void resetTickWatchdog() { tickWatchdog = INITIAL_WATCHDOG; }
