// Microsoft Binary Format single-precision reals, as the older BASIC-era
// PCBoard system file stores the seconds allowed for a call.
//
// Layout of the 4 bytes (little-endian mantissa, exponent last):
//
// | Offset | Width | Meaning                                                    |
// |--------|-------|------------------------------------------------------------|
// | 0      | 1     | mantissa bits 7-0 (lowest)                                 |
// | 1      | 1     | mantissa bits 15-8                                         |
// | 2      | 1     | bit 7: sign (1 negative); bits 6-0: mantissa bits 22-16    |
// | 3      | 1     | exponent: 128 + the power of two for a binary point placed |
// |        |       | before the mantissa; 0 means the value 0                   |
//
// The mantissa has an implied leading 1 above bit 22, so the value is
// 0.1mmm...m (binary) times 2^(exponent - 128). Pure function; any caller.
#pragma once

#include <cstdint>

// The value's integer part, truncated toward zero. Values beyond the 32-bit
// range are clamped to INT32_MIN / INT32_MAX rather than wrapped, so a
// damaged exponent cannot turn a huge time into a negative one.
int32_t msbinToInt(const uint8_t bytes[4]);
