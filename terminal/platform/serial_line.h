// The line to the caller, as the emulated PC sees it before a UART driver
// sits on it: bytes out, bytes in. The simulated PC gives the tests one that
// records what the caller received and plays what the caller types; the host
// has none yet, so a remote session there sends nowhere.
#pragma once

#include <cstdint>

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  virtual void transmit(uint8_t byte) = 0;
  virtual int receivedCount() = 0;     // bytes waiting from the caller
  virtual uint8_t receive() = 0;       // the oldest; 0 when none
};

SerialLine* serialLine();              // nullptr when no line is attached
void attachSerialLine(SerialLine* line);
