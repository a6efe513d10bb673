// The host's clocks against the kernel's, read just before and just after.
#include <time.h>

#include <gtest/gtest.h>

#include "pc/system_clock.h"

namespace {

uint64_t kernelMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Cuts the fraction of a millisecond off: 12 s and 345678901 ns give 12345.
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

int secondsOfDay(const DosTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

int localSecondsOfDay() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

TEST(SystemClock, agreesWithTheKernelsClocksAndNeverGoesBack) {
  constexpr int SAMPLES = 125;
  uint64_t last = 0;
  for (int i = 0; i < SAMPLES; ++i) {
    // The kernel is read on both sides of the call, so the bounds need no tolerance, however long
    // the thread is held up between the reads.
    uint64_t before = kernelMs();
    uint64_t ours = systemMonotonicMs();
    uint64_t after = kernelMs();
    EXPECT_GE(ours, before) << "sample " << i;
    EXPECT_LE(ours, after) << "sample " << i;
    // Equal readings pass, since two samples can fall in the same millisecond.
    EXPECT_GE(ours, last) << "sample " << i;
    last = ours;

    int localBefore = localSecondsOfDay();
    DosDate date;
    DosTime time;
    systemWallClock(date, time);
    int localAfter = localSecondsOfDay();
    // At midnight the second of the day wraps between the two reads.
    if (localAfter >= localBefore) {
      // One second of slack at each end: with both local reads at 100, readings of 99 to 101 pass.
      EXPECT_GE(secondsOfDay(time) + 1, localBefore) << "sample " << i;
      EXPECT_LE(secondsOfDay(time), localAfter + 1) << "sample " << i;
    }
  }
}

}  // namespace
