// Integer part of a Microsoft Binary Format single, without floating point:
// the conversion is exact for every exponent.
#include "door/msbin.h"

#include <cstdint>

namespace {
constexpr int MSBIN_BIAS = 128;
constexpr int MANTISSA_BITS = 24;  // 23 stored plus the implied leading 1
}  // namespace

// Shifts the 24-bit mantissa into place and applies the sign afterwards, so
// truncation goes toward zero for negative values too.
int32_t msbinToInt(const uint8_t bytes[4]) {
  const int exponent = bytes[3];
  if (exponent == 0) return 0;
  const bool negative = (bytes[2] & 0x80) != 0;
  const uint32_t mantissa = (uint32_t{0x80u | (bytes[2] & 0x7Fu)} << 16) |
                            (uint32_t{bytes[1]} << 8) | bytes[0];
  // value = mantissa * 2^shift
  const int shift = exponent - MSBIN_BIAS - MANTISSA_BITS;
  int64_t magnitude;
  if (shift <= -MANTISSA_BITS) {
    magnitude = 0;
  } else if (shift < 0) {
    magnitude = mantissa >> -shift;
  } else if (shift < 8) {
    magnitude = int64_t{mantissa} << shift;  // below 2^32: no overflow in 64 bits
  } else {
    magnitude = int64_t{1} << 32;  // beyond any 32-bit value: clamped below
  }
  if (negative) return magnitude > int64_t{INT32_MAX} + 1 ? INT32_MIN : static_cast<int32_t>(-magnitude);
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}
