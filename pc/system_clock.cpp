// The host's monotonic and wall clocks.
#include "pc/system_clock.h"

#include <time.h>

#include <cstdint>

namespace {

uint64_t lastMs = 0;

}  // namespace

uint64_t systemMonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  if (ms < lastMs) return lastMs;
  lastMs = ms;
  return ms;
}

void systemWallClock(DosDate& date, DosTime& time) {
  // Every wait loop asks for the time of day on every turn; the local time
  // is worked out once per second of the system clock, not once per ask.
  static time_t cachedSecond = -1;
  static DosDate cachedDate;
  static DosTime cachedTime;
  time_t now = ::time(nullptr);
  if (now != cachedSecond) {
    tm local;
    localtime_r(&now, &local);
    cachedDate = DosDate{static_cast<int16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
                         static_cast<uint8_t>(local.tm_mday)};
    cachedTime = DosTime{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                         static_cast<uint8_t>(local.tm_sec)};
    cachedSecond = now;
  }
  date = cachedDate;
  time = cachedTime;
}
