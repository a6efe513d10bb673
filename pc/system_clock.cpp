// The host's monotonic and wall clocks: the time-stamp counter scaled to
// the kernel's clock where the kernel keeps time with it, the kernel's clock
// read at every call elsewhere.
#include "pc/system_clock.h"

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pc/idle_path.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define TALLYKIN_COUNTER_CLOCK 1
#endif

namespace {

constexpr uint64_t NS_PER_MS = 1000000;
constexpr uint64_t NS_PER_S = 1000000000;
// How long the counter runs on one anchor, and the shortest span a rate is
// measured over (the anchors' own jitter, a few microseconds, is then a few
// parts per million of it).
constexpr uint64_t ANCHOR_SPAN_NS = NS_PER_S;
constexpr uint64_t MIN_RATE_SPAN_NS = NS_PER_S / 4;
// A kernel clock read between two counter reads takes well under this many
// counts (microseconds at any rate the counter runs) unless the process was
// preempted in between.
constexpr int ANCHOR_TRIES = 4;
constexpr uint64_t TIGHT_ANCHOR_COUNTS = 20000;

uint64_t kernelNs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * NS_PER_S + static_cast<uint64_t>(ts.tv_nsec);
}

#ifdef TALLYKIN_COUNTER_CLOCK

// The counter runs at one rate through frequency changes and sleep states,
// and the kernel keeps its own time with it (so the counters of the CPUs
// agree, and a process moved between them reads on).
bool counterUsable() {
  bool constantRate = false;
  if (FILE* cpu = std::fopen("/proc/cpuinfo", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, cpu))
      if (std::strncmp(line, "flags", 5) == 0) {
        constantRate = std::strstr(line, " constant_tsc") && std::strstr(line, " nonstop_tsc");
        break;
      }
    std::fclose(cpu);
  }
  bool kernelUsesIt = false;
  if (FILE* source = std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "r")) {
    char name[64] = "";
    kernelUsesIt = std::fgets(name, sizeof name, source) && std::strcmp(name, "tsc\n") == 0;
    std::fclose(source);
  }
  return constantRate && kernelUsesIt;
}

// The counter and the kernel's clocks read at one moment.
struct Anchor {
  uint64_t counter = 0;
  uint64_t monotonicNs = 0;
  int64_t wallMinusMonotonicNs = 0;
};

class CounterClock {
 public:
  // Nanoseconds on the monotonic clock, and the wall clock's offset from it.
  IDLE_PATH uint64_t monotonicNs(int64_t* wallOffset) {
    if (!decided_) {
      usable_ = counterUsable();
      decided_ = true;
    }
    if (!usable_) {
      uint64_t now = kernelNs(CLOCK_MONOTONIC);
      if (wallOffset) *wallOffset = static_cast<int64_t>(kernelNs(CLOCK_REALTIME) - now);
      return now;
    }
    if (nsPerCount_ <= 0) {
      // No rate measured yet (the first quarter second): the kernel's clock,
      // with anchors taken only at the start and once the span is long
      // enough. Anchoring at every read would cost three reads for one, and
      // a busy door reads the clock several thousand times a second.
      uint64_t now = kernelNs(CLOCK_MONOTONIC);
      if (!rateFrom_.counter || now >= rateFrom_.monotonicNs + MIN_RATE_SPAN_NS) reanchor();
      if (wallOffset) *wallOffset = static_cast<int64_t>(kernelNs(CLOCK_REALTIME) - now);
      return now;
    }
    uint64_t counter = __rdtsc();
    uint64_t elapsed = counter - anchor_.counter;
    // A counter that went back (it should not) or ran past the span: the
    // kernel is asked again.
    if (counter < anchor_.counter || elapsed > anchorSpanCounts_) {
      reanchor();
      if (wallOffset) *wallOffset = anchor_.wallMinusMonotonicNs;
      return anchor_.monotonicNs;
    }
    if (wallOffset) *wallOffset = anchor_.wallMinusMonotonicNs;
    return anchor_.monotonicNs + static_cast<uint64_t>(static_cast<double>(elapsed) * nsPerCount_);
  }

 private:
  void reanchor() {
    Anchor next;
    // The kernel's read between two counter reads: its moment is taken as
    // their middle. A process preempted between them would take a moment
    // off by the preemption and measure the next rate wrong by as much, so
    // the tightest of a few tries is kept.
    uint64_t tightest = UINT64_MAX;
    for (int attempt = 0; attempt < ANCHOR_TRIES && tightest > TIGHT_ANCHOR_COUNTS; ++attempt) {
      uint64_t before = __rdtsc();
      uint64_t monotonic = kernelNs(CLOCK_MONOTONIC);
      uint64_t after = __rdtsc();
      if (after < before || after - before >= tightest) continue;
      tightest = after - before;
      next.monotonicNs = monotonic;
      next.counter = before + (after - before) / 2;
    }
    if (tightest == UINT64_MAX) {  // the counter went back at every try
      next.monotonicNs = kernelNs(CLOCK_MONOTONIC);
      next.counter = __rdtsc();
    }
    next.wallMinusMonotonicNs = static_cast<int64_t>(kernelNs(CLOCK_REALTIME) - next.monotonicNs);
    if (!rateFrom_.counter) rateFrom_ = next;
    if (next.counter > rateFrom_.counter && next.monotonicNs >= rateFrom_.monotonicNs + MIN_RATE_SPAN_NS) {
      // The rate over the last span, so that it follows the kernel's clock
      // as that is slewed to the network's time.
      nsPerCount_ = static_cast<double>(next.monotonicNs - rateFrom_.monotonicNs) /
                    static_cast<double>(next.counter - rateFrom_.counter);
      anchorSpanCounts_ = static_cast<uint64_t>(static_cast<double>(ANCHOR_SPAN_NS) / nsPerCount_);
      rateFrom_ = next;
    }
    anchor_ = next;
  }

  bool decided_ = false;
  bool usable_ = false;
  Anchor anchor_;
  Anchor rateFrom_;         // the start of the span the next rate is measured over
  double nsPerCount_ = 0;   // 0 until a span has been measured: the kernel at every read
  uint64_t anchorSpanCounts_ = 0;
};

CounterClock counterClock;

IDLE_PATH uint64_t monotonicNs(int64_t* wallOffset) { return counterClock.monotonicNs(wallOffset); }

#else

IDLE_PATH uint64_t monotonicNs(int64_t* wallOffset) {
  uint64_t now = kernelNs(CLOCK_MONOTONIC);
  if (wallOffset) *wallOffset = static_cast<int64_t>(kernelNs(CLOCK_REALTIME) - now);
  return now;
}

#endif

uint64_t lastMs = 0;

}  // namespace

IDLE_PATH uint64_t systemMonotonicMs() {
  uint64_t ms = monotonicNs(nullptr) / NS_PER_MS;
  // A new anchor may put the time a little behind what the counter gave.
  if (ms < lastMs) return lastMs;
  lastMs = ms;
  return ms;
}

IDLE_PATH void systemWallClock(DosDate& date, DosTime& time) {
  // Every wait loop asks for the time of day on every turn; the local time
  // is worked out once per second of the system clock, not once per ask.
  static time_t cachedSecond = -1;
  static DosDate cachedDate;
  static DosTime cachedTime;
  int64_t wallOffset = 0;
  uint64_t monotonic = monotonicNs(&wallOffset);
  time_t now = static_cast<time_t>((static_cast<int64_t>(monotonic) + wallOffset) / static_cast<int64_t>(NS_PER_S));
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
