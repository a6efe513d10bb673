// Little-endian 16- and 32-bit fields in byte buffers, the order of every
// on-disk format the door reads and writes (record files, answer files,
// user-day records, the PCBoard system file). Byte by byte, so neither the
// host's order nor the buffer's alignment matters.
#pragma once

#include <cstdint>

inline uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void putU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
// Two's complement 16-bit fields, as the door's int16 figures are stored.
inline int16_t getI16(const uint8_t* p) { return static_cast<int16_t>(getU16(p)); }
inline void putI16(uint8_t* p, int16_t v) { putU16(p, static_cast<uint16_t>(v)); }
