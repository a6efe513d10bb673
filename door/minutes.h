// Sums of minutes. Minute counts are 16-bit signed, as the drop files and
// tallykin.dat carry them; a sum that would wrap into a negative figure (which
// a BBS takes away from the caller) stops at the end of the range instead.
#pragma once

#include <cstdint>

constexpr int16_t MINUTES_MAX = INT16_MAX;

// a + b, clamped to the 16-bit range.
constexpr int16_t addMinutes(int32_t a, int32_t b) {
  int64_t sum = int64_t{a} + b;
  if (sum > INT16_MAX) return INT16_MAX;
  if (sum < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(sum);
}
