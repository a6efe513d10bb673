// A PCBoard system file image for tests: 160 blanks with fields poked in at
// their offsets (door/pcboard_layout.h names them).
#pragma once

#include <cstdint>
#include <string>

#include "door/caller_info.h"
#include "door/pcboard_layout.h"
#include "pc/little_endian.h"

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

  // A local caller in the current layout on node 1: display on, the other
  // toggles off, graphics, 38400, logged on at 10:00, no event pending.
  static PcbImage localCaller(const std::string& firstName, const std::string& userName, uint16_t credit,
                              uint16_t minutesLeft, const std::string& eventTime) {
    PcbImage p;
    p.text(PCB_DISPLAY, "-1")
        .text(PCB_PRINTER, " 0")
        .text(PCB_PAGE_BELL, " 0")
        .text(PCB_CALLER_ALARM, " 0")
        .text(PCB_ERROR_CORRECTED, " 0")
        .text(PCB_GRAPHICS, "Y")
        .text(PCB_DTE_SPEED, "38400")
        .text(PCB_CONNECT_SPEED, "Local")
        .text(PCB_FIRST_NAME, firstName)
        .text(PCB_LOGON_TIME, "10:00")
        .word(PCB_CREDIT, credit)
        .text(PCB_USER_NAME, userName)
        .word(PCB_MINUTES_LEFT, minutesLeft)
        .byte(PCB_NODE, 1)
        .text(PCB_EVENT_TIME, eventTime)
        .text(PCB_EVENT_ACTIVE, " 0")
        .text(PCB_EVENT_SLIDE, " 0");
    return p;
  }
};
