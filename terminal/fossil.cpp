// FOSSIL driver calls.
#include "terminal/fossil.h"

#include "terminal/serial.h"
#include "pc/pc.h"

namespace {
constexpr uint16_t FOSSIL_SIGNATURE = 0x1954;
constexpr uint16_t OPEN_FIRST = 0x1C00;
constexpr uint16_t OPEN_SECOND = 0x0400;
}  // namespace

uint16_t fossilOpenFunction = OPEN_FIRST;

uint16_t fossilCall(uint8_t function, uint8_t al) {
  Regs r;
  r.ax = hiLo(function, al);
  r.dx = static_cast<uint16_t>(serialPort.comPort);
  int86(VEC_FOSSIL, r);
  return r.ax;
}

int fossilDetect() {
  if (fossilCall(static_cast<uint8_t>(fossilOpenFunction >> 8)) == FOSSIL_SIGNATURE) return 1;
  // This choice outlives a failed second probe, so a later fossilDetect begins with 04h until
  // resetFossil puts 1C00h back.
  fossilOpenFunction = OPEN_SECOND;
  return fossilCall(static_cast<uint8_t>(fossilOpenFunction >> 8)) == FOSSIL_SIGNATURE ? 1 : 0;
}

void fossilClose() {
  fossilCall(0x08);
  // For 0400h the shift gives 04h and adding one gives 05h, so this relies on each closing
  // function directly following its opening one.
  fossilCall(static_cast<uint8_t>((fossilOpenFunction >> 8) + 1));
}

void resetFossil() { fossilOpenFunction = OPEN_FIRST; }
