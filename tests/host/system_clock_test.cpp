// The host's clocks against the kernel's, read just before and just after:
// through the first second (the kernel's clock read at every call), the
// first rate measured, and the first anchor it runs on, and past the next.
#include <time.h>

#include <gtest/gtest.h>

#include "pc/system_clock.h"

namespace {

uint64_t kernelMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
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
  // The counter's rate is measured over spans of a quarter of a second or
  // more, and each anchor serves a second: 2.5 s of samples cross both.
  constexpr int SAMPLES = 125;
  constexpr uint64_t SLACK_MS = 2;  // the anchors' rounding, and the rate's error over a second
  uint64_t last = 0;
  for (int i = 0; i < SAMPLES; ++i) {
    uint64_t before = kernelMs();
    uint64_t ours = systemMonotonicMs();
    uint64_t after = kernelMs();
    EXPECT_GE(ours + SLACK_MS, before) << "sample " << i;
    EXPECT_LE(ours, after + SLACK_MS) << "sample " << i;
    EXPECT_GE(ours, last) << "sample " << i;
    last = ours;

    int localBefore = localSecondsOfDay();
    DosDate date;
    DosTime time;
    systemWallClock(date, time);
    int localAfter = localSecondsOfDay();
    // At midnight the second of the day wraps between the two reads.
    if (localAfter >= localBefore) {
      EXPECT_GE(secondsOfDay(time) + 1, localBefore) << "sample " << i;
      EXPECT_LE(secondsOfDay(time), localAfter + 1) << "sample " << i;
    }
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace
