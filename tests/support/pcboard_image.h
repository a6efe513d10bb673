// A PCBoard system file image for tests: 160 blanks with fields poked in at
// their offsets (door/pcboard_layout.h names them).
#pragma once

#include <cstdint>
#include <string>

#include "door/caller_info.h"
#include "door/pcboard_layout.h"
#include "terminal/platform/little_endian.h"

struct PcbImage {
  std::string bytes = std::string(PCBOARD_COPY_SIZE, ' ');
  PcbImage& text(int offset, const std::string& s) {
    bytes.replace(static_cast<size_t>(offset), s.size(), s);
    return *this;
  }
  PcbImage& word(int offset, uint16_t v) {
    putU16(reinterpret_cast<uint8_t*>(bytes.data()) + offset, v);
    return *this;
  }
  PcbImage& byte(int offset, uint8_t v) {
    bytes[static_cast<size_t>(offset)] = static_cast<char>(v);
    return *this;
  }
  uint16_t wordAt(int offset) const {
    return getU16(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
  }
};
