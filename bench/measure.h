// Measuring helpers the benchmarks share: wall time, medians, and a process's
// CPU time and counters read from /proc.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Monotonic milliseconds.
inline double nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The middle value (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A number from a "key: value" or "key value" line of a /proc file.
inline uint64_t procField(pid_t pid, const char* file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0) return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10);
  return 0;
}

// Nanoseconds the process has run on a CPU (/proc/PID/schedstat: finer than utime).
inline uint64_t cpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  uint64_t ns = 0;
  in >> ns;
  return ns;
}

// A process's CPU time and wake-ups (voluntary context switches) at a moment.
struct IdleSample {
  uint64_t cpuNs = 0;
  uint64_t wakes = 0;
};

inline IdleSample idleSample(pid_t pid) { return {cpuNs(pid), procField(pid, "status", "voluntary_ctxt_switches:")}; }

// What a process used between two samples `seconds` apart.
struct IdleUse {
  double percentOfCore = 0;
  double wakesPerSecond = 0;
  double usPerWake = 0;
};

inline IdleUse idleUse(IdleSample from, IdleSample to, double seconds) {
  double ns = static_cast<double>(to.cpuNs - from.cpuNs), wakes = static_cast<double>(to.wakes - from.wakes);
  return {100.0 * ns / 1e9 / seconds, wakes / seconds, wakes > 0 ? ns / 1e3 / wakes : 0.0};
}
