// The fast path of port I/O, inside the emulated PC only: the card fitted
// first is decoded without a search, and when it is the UART model its
// registers are reached by inlined code rather than through IoDevice's
// vtable. Output passes several register accesses per byte; pc.cpp's inb and
// outb are these with a delivery point each (and the optimized build links
// them into the driver's call sites).
#pragma once

#include <cstdint>

#include "pc/detail/uart_model.h"
#include "pc/pc.h"

// The serial card on the bus at `base`: its registers are uartModel's.
void attachUartCard(uint16_t base, IoDevice* card);

namespace pc_detail {
// The card fitted first (it answers the ports it shares with later ones);
// count 0 when there is none, or when it would overlap the 8259, which
// answers its own ports.
struct FirstCard {
  IoDevice* device;
  bool uart;  // the device's registers are uartModel
  uint16_t base;
  uint16_t count;
};
extern FirstCard firstCard;
// The ports the first card does not decode: the 8259, then the later
// cards, and FFh where there is none.
uint8_t inbPicOrLaterCard(uint16_t port);
void outbPicOrLaterCard(uint16_t port, uint8_t value);

[[gnu::always_inline]] inline uint8_t decodeIn(uint16_t port) {
  const FirstCard& card = firstCard;
  auto offset = static_cast<uint16_t>(port - card.base);
  if (offset < card.count) return card.uart ? uartModel.read(offset) : card.device->read(offset);
  return inbPicOrLaterCard(port);
}

[[gnu::always_inline]] inline void decodeOut(uint16_t port, uint8_t value) {
  const FirstCard& card = firstCard;
  auto offset = static_cast<uint16_t>(port - card.base);
  if (offset < card.count) {
    if (card.uart)
      uartModel.write(offset, value);
    else
      card.device->write(offset, value);
  } else {
    outbPicOrLaterCard(port, value);
  }
}
}  // namespace pc_detail
