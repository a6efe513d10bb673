// The serial driver: its state record, the receive and transmit rings, the
// UART's interrupt handler and the byte operations the output and input
// layers call.
//
// Receive: the handler takes every byte from the UART. Ctrl-K and XOFF are
// consumed (XOFF pauses output; the next byte of any value resumes it and is
// consumed too); the rest go to the 128-byte ring. At 96 waiting bytes XOFF
// goes to the caller and further bytes are dropped until reading has brought
// the ring down to 64, when XON goes out ahead of all queued output.
//
// Transmit: sendChar and sendString put bytes in the 4096-byte ring; the
// handler sends from it on transmitter-empty interrupts, 15 bytes a time on a
// 16550A and one on an 8250/16450, stopping while CTS is down or the caller
// has sent XOFF. sendChar drops a byte the ring refuses; sendString waits and
// offers it again (see sendString). The ring refuses a byte when it is full,
// and when its write position has reached the last slot while bytes are
// still queued: it wraps to the start only once the read position is there
// too or the ring has drained.
//
// On the FOSSIL path every operation goes to the driver and the rings are not
// used. In local mode, and while no port is active, nothing is sent and
// nothing is received.
//
// Concurrency: the handler runs with interrupts off; the main flow changes a
// ring's count only with them off.
#pragma once

#include <cstdint>

#include "pc/uart_registers.h"

struct Regs;

struct SerialPortState {
  int16_t comPort;         // the COM port (1-4) or, on the FOSSIL path, the driver's port (0 = first)
  uint16_t baseAddress;
  uint8_t irqVector;
  uint8_t irqMask;
  uint8_t ierShadow;       // the IER value in force, 0Dh or 0Bh
  uint16_t txBurstSize;    // bytes per transmitter-empty interrupt: 1 or 15
  int16_t portActive;      // the port is set up and remote I/O happens
  int16_t customPort;      // address and IRQ came from the port parameter
  int16_t useFossil;
  int16_t hooksInstalled;  // the interrupt hooks of openPort are in place
  int16_t txBusy;          // transmitter running from the ring
  uint8_t xoffSent;
  uint8_t xoffReceived;
  uint8_t resumePending;
  int16_t ctrlKReceived;
  int16_t carrierWatch;    // a missing carrier counts as a lost connection
  int16_t drainTurns;      // 55 ms turns per pass of drainOutput
  int16_t txOverflows;     // bytes the full ring refused since the last reset
  // The ring has held bytes over a whole second of the watchdog and none went
  // out, with no XOFF from the caller: the line does not take them (CTS
  // down, or a caller who stopped reading while the line stays up).
  int16_t txStalled;
  uint16_t stallWatchTail; // the ring's read position at the watchdog's last look
  int16_t ctsDown, dcdUp, dsrUp, dtrUp;  // modem lines as last seen
  void (*savedSerialVector)(Regs&);       // kept by openPort, put back by restorePort
  uint8_t savedLcr;
  uint8_t savedMcr;
  uint8_t savedPicMask;
};

extern SerialPortState serialPort;

constexpr int RX_QUEUE_SIZE = 128;
constexpr uint16_t RX_MASK = 0x7F;
constexpr uint16_t RX_HIGH_WATER = 96;
constexpr uint16_t RX_LOW_WATER = 64;
constexpr int TX_QUEUE_SIZE = 4096;
constexpr uint16_t TX_MASK = 0x0FFF;

struct ReceiveQueue {
  uint8_t bytes[RX_QUEUE_SIZE];
  uint16_t head;   // next write
  uint16_t tail;   // next read
  uint16_t count;
};

struct TransmitQueue {
  uint8_t bytes[TX_QUEUE_SIZE];
  uint16_t head;
  uint16_t tail;
  uint16_t count;
};

extern ReceiveQueue receiveQueue;
extern TransmitQueue transmitQueue;

// The values the driver writes (register names: pc/uart_registers.h).
constexpr uint8_t IER_RECEIVE = IER_ERBFI | IER_ELSI | IER_EDSSI;   // 0Dh: transmitter interrupt off
constexpr uint8_t IER_TRANSMIT = IER_ERBFI | IER_ETBEI | IER_EDSSI; // 0Bh
constexpr uint8_t MCR_ON = MCR_DTR | MCR_RTS | MCR_OUT2;            // 0Bh
constexpr uint8_t XON = 0x11, XOFF = 0x13, CTRL_K = 0x0B;

void sendChar(uint8_t byte);
void sendString(const char* text);
int receiveCount();          // non-zero when a byte waits
uint8_t receiveChar();       // the oldest received byte, 0 when none
int txFree();                // 0 unless the port is active
int txPending();

// The UART's interrupt handler (installed on irqVector by openPort).
void serialInterrupt(Regs& regs);
// Puts a flow-control byte in front of everything queued and starts the
// transmitter if it is idle. Called with interrupts off.
void sendPriority(uint8_t byte);
// Waits until the UART's holding register is empty, for a bounded number of
// reads of LSR: a line that does not take the byte must not hold the caller
// of this (an interrupt handler among them) for ever. True when it emptied.
bool transmitterEmptied();
// The watchdog's look, once a second, at whether output moves (txStalled).
void watchOutputStall();
// Door exit when the modem holds CTS down: the queued output is abandoned
// and a received XOFF forgotten.
void discardTransmitQueue();

// The modem lines (ctsDown, dcdUp, dsrUp, dtrUp) read afresh for the status
// line's communications page while a port is active; with no port they stay
// as an inactive port leaves them.
void sampleModemLines();

void resetSerialPort();      // program-start state (tests)
