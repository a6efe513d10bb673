// The serial operations that the output and input layers call, and the
// serial driver's state record.
//
// In local mode, and while no port is active, nothing is sent and nothing is
// received: sendChar and sendString return at once, receiveCount gives 0.
// With an active port the bytes go to the line attached to the emulated PC
// (serial_line.h); the interrupt-driven UART driver with its 4096-byte
// transmit and 128-byte receive rings takes this place when the serial port
// is driven, and the same calls then queue and wait as that driver says.
#pragma once

#include <cstdint>

struct SerialPortState {
  uint16_t baseAddress;
  uint8_t irqVector;
  uint8_t irqMask;
  uint8_t ierShadow;
  uint16_t txBurstSize;
  int16_t portActive;      // the port is set up and remote I/O happens
  int16_t customPort;
  int16_t useFossil;
  int16_t hooksInstalled;  // the interrupt hooks of openPort are in place
  int16_t txBusy;
  uint8_t xoffSent;
  uint8_t xoffReceived;
  uint8_t resumePending;
  int16_t ctrlKReceived;
  int16_t carrierWatch;
  int16_t drainTurns;
  int16_t txOverflows;
  int16_t ctsDown, dcdUp, dsrUp, dtrUp;
};

extern SerialPortState serialPort;

void sendChar(uint8_t byte);
void sendString(const char* text);
int receiveCount();          // non-zero when a byte waits
uint8_t receiveChar();       // the oldest received byte, 0 when none
int txFree();                // 0 unless the port is active
int txPending();

// The modem lines (ctsDown, dcdUp, dsrUp, dtrUp) read afresh for the status
// line's communications page while a port is active; with no port they stay
// as an inactive port leaves them.
void sampleModemLines();

void resetSerialPort();      // program-start state (tests)
