// The driver's register access: register `offset` of the UART at the port's
// base address (serialPort.baseAddress).
#pragma once

#include <cstdint>

#include "terminal/fossil.h"
#include "terminal/port.h"
#include "pc/pc.h"
#include "terminal/serial.h"

[[gnu::always_inline]] inline uint8_t uartIn(uint16_t offset) { return inb(serialPort.baseAddress, offset); }

[[gnu::always_inline]] inline void uartOut(uint16_t offset, uint8_t value) {
  outb(serialPort.baseAddress, offset, value);
}

// modemStatus (port.h), inlined where output asks it once a byte.
[[gnu::always_inline]] inline ModemStatus readModemStatus() {
  uint8_t msr;
  if (serialPort.useFossil) {
    msr = static_cast<uint8_t>(fossilCall(0x03));
  } else {
    uartOut(UART_MCR, MCR_ON);
    serialPort.dtrUp = 1;
    msr = uartIn(UART_MSR);
  }
  serialPort.dsrUp = (msr & MSR_DSR) ? 1 : 0;
  serialPort.dcdUp = (msr & MSR_DCD) ? 1 : 0;
  bool dcd = msr & MSR_DCD;
  if (msr & MSR_CTS) {
    serialPort.ctsDown = 0;
    return (!dcd && serialPort.carrierWatch) ? MODEM_CARRIER_LOST : MODEM_READY;
  }
  serialPort.ctsDown = 1;
  return dcd ? MODEM_HOLD : MODEM_CARRIER_LOST;
}
