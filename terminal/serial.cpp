// Serial operations over the line of the emulated PC.
#include "terminal/serial.h"

#include "terminal/session_flags.h"
#include "terminal/platform/serial_line.h"

namespace {

constexpr int TX_QUEUE_FREE = 0x0FFF;

SerialLine* activeLine() {
  if (callerTerminal.localMode || !serialPort.portActive) return nullptr;
  return serialLine();
}

}  // namespace

SerialPortState serialPort = {.drainTurns = 100};

void sendChar(uint8_t byte) {
  if (SerialLine* line = activeLine()) line->transmit(byte);
}

void sendString(const char* text) {
  SerialLine* line = activeLine();
  if (!line) return;
  for (const char* p = text; *p; ++p) line->transmit(static_cast<uint8_t>(*p));
}

int receiveCount() {
  SerialLine* line = activeLine();
  return line ? line->receivedCount() : 0;
}

uint8_t receiveChar() {
  SerialLine* line = activeLine();
  return line ? line->receive() : 0;
}

int txFree() { return serialPort.portActive ? TX_QUEUE_FREE : 0; }

int txPending() { return 0; }

void sampleModemLines() {
  if (!serialPort.portActive) return;
  // The UART driver's modemStatus (MCR 0Bh, then MSR) refreshes the lines here.
}

void resetSerialPort() { serialPort = SerialPortState{.drainTurns = 100}; }
