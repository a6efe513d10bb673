// A line to the caller as the emulated PC's serial hardware sees it: bytes in,
// bytes out, the modem-status lines and DTR/RTS. The UART model (uart.h) and
// the emulated FOSSIL driver (fossil_driver.h) sit on a SerialLine; the door's
// driver never sees one.
//
// Kinds: the simulated caller of the tests (SimPc), and on the host a serial
// device, a pty, a socket, an inherited descriptor or stdin/stdout
// (host/host_lines.h). Which line backs COM n is the backend's business
// (PcBackend::serialLineFor).
//
// Every call is non-blocking. Output is batched: transmit() appends, flush()
// hands the batch to the host (the host also flushes when the batch is full);
// transmitRoom() of 0 is back-pressure, and the UART then holds its
// transmitter-empty state back until the line takes bytes again; a driver
// polling for it meanwhile waits in awaitRoom(), never in a spin. A line whose
// peer is gone reports DCD down and swallows output, so nothing ever waits on
// a dead caller.
#pragma once

#include <cstdint>

// Modem-status bits, as the UART's MSR reports them.
constexpr uint8_t LINE_CTS = 0x10;
constexpr uint8_t LINE_DSR = 0x20;
constexpr uint8_t LINE_RI = 0x40;
constexpr uint8_t LINE_DCD = 0x80;

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Up to `max` bytes that have arrived; 0 when none. Never more than asked:
  // what the UART has no room for stays with the host.
  virtual int receive(uint8_t* bytes, int max) = 0;
  // Bytes the line takes now without blocking.
  virtual int transmitRoom() = 0;
  virtual void transmit(const uint8_t* bytes, int count) = 0;
  // The UART's driver is polling for its transmitter while the line takes
  // nothing: sleep until the line can take more, or `alsoFd` (-1 none, the
  // sysop's keyboard) has input, but not past `untilMs`. True when `alsoFd`
  // woke it. The default does not sleep.
  virtual bool awaitRoom(uint64_t untilMs, int alsoFd) {
    (void)untilMs;
    (void)alsoFd;
    return false;
  }
  // Hands batched output on (idling, delays, giving the port back).
  virtual void flush() {}
  // Bytes taken that the host has not been handed yet (what flush() left).
  virtual bool outputHeld() { return false; }
  // CTS, DSR, RI, DCD as LINE_* bits.
  virtual uint8_t modemLines() = 0;
  // The same, for a reader that looks often (the UART's MSR, several times a
  // byte): a line that keeps its lines itself answers without a call.
  uint8_t currentModemLines() {
    int kept = keptLines_;
    return kept >= 0 ? static_cast<uint8_t>(kept) : modemLines();
  }
  // DTR and RTS as the UART's MCR drives them. Dropping DTR hangs up.
  virtual void setModemControl(bool dtr, bool rts) = 0;
  // MCR bits 0 (DTR) and 1 (RTS) as the line was when the door found it.
  virtual uint8_t initialModemControl() { return 0x03; }
  // Idling: the descriptor to wait on (-1 none) and the poll(2) events wanted;
  // polled() hears what poll reported for it.
  virtual int pollDescriptor() { return -1; }
  virtual short pollEvents() { return 0; }
  virtual void polled(short revents) { (void)revents; }
  // Input is waiting that receive() would hand over now.
  virtual bool inputWaiting() = 0;
  // Receive errors the line has seen since it was last asked, as the UART's
  // LSR bits (LSR_OE, LSR_PE, LSR_FE, LSR_BI of uart_registers.h): a serial
  // device reports its own; a connection has none.
  virtual uint8_t takeLineErrors() { return 0; }
  // The door gives the port back: flush, and put the host side back as found.
  virtual void release() { flush(); }

 protected:
  // A line whose modem lines change only by what it sees itself (a
  // connection: up until the peer goes, which it notices in its own calls or
  // in a signal handler) keeps them here, and must then change them here
  // the moment they change; modemLines() is still asked at service points.
  void keepModemLines(uint8_t lines) { keptLines_ = lines; }
  volatile int* keptModemLinesCell() { return &keptLines_; }

 private:
  volatile int keptLines_ = -1;  // -1: ask modemLines() every time; an int is a sig_atomic_t here
};

// The line a UART or the FOSSIL driver is using now (nullptr when none), for
// the host's idling.
SerialLine* lineInUse();
void setLineInUse(SerialLine* line);
