// The UART model's register file (uart.h describes the card), private to
// the emulated PC. It sits in a header so that the port I/O (port_io.h)
// reaches the registers output uses several times per byte (THR, IER, MCR
// written unchanged, IIR, LSR, MSR) by a few predictable branches;
// uart.cpp does the rest (divisor latch, FCR, LCR, scratch, a changed MCR,
// the receive buffer, the line traffic).
//
// The interrupt output is kept, not recomputed: `pending_` holds the causes
// there are, one bit each in IER's layout, and every change of a cause, of
// IER or of MCR updates it at once; the output is active when OUT2 is set
// and a pending cause is enabled.
#pragma once

#include <cstdint>

#include "pc/serial_line.h"
#include "pc/uart.h"
#include "pc/uart_registers.h"

void raiseIrq(int irq);  // pc.h

class UartModel {
 public:
  // A card on `line`, wired to `irq`, in its power-on state (uart.cpp).
  void fit(UartKind kind, SerialLine* line, uint8_t irq);
  SerialLine* line() const { return line_; }
  // The device side (pc.h's IoDevice): the line's traffic at service points.
  void service();
  void serviceOutput() {
    pumpOut();
    updateIrq();
  }
  bool outputPending() const { return txCount_ > 0; }

  [[gnu::always_inline]] uint8_t read(uint16_t offset) {
    if (offset == UART_LSR) return readLsr();
    if (offset == UART_MSR) {
      // Reading the modem status over and over (with the modem control
      // written in between, unchanged) is a driver waiting for its output
      // to drain: time passes for it, as for LSR polls.
      if ((polled_ & POLLED_MSR) && txCount_) {
        pumpOutPolled();
        updateIrq();
      }
      polled_ = POLLED_MSR;
      sampleLines(line_->currentModemLines());
      uint8_t value = static_cast<uint8_t>(lines_ | deltas_);
      if (deltas_) {
        deltas_ = 0;
        pending_ = static_cast<uint8_t>(pending_ & ~IER_EDSSI);
        updateIrq();
      }
      return value;
    }
    if (offset == UART_IIR) {
      uint8_t value = cause();
      if (value == IIR_THRE) {
        pending_ = static_cast<uint8_t>(pending_ & ~IER_ETBEI);
        updateIrq();
      }
      polled_ = 0;
      return static_cast<uint8_t>(value | (fifoOn_ ? IIR_FIFOS_ON : 0));
    }
    polled_ = 0;
    return readRegisterOutOfLine(offset);
  }

  // False when the write cannot have raised the interrupt output: it only
  // cleared a cause or changed nothing (THR data, IER 0, MCR unchanged).
  [[gnu::always_inline]] bool write(uint16_t offset, uint8_t value) {
    if (offset == UART_MCR && (value & MCR_ALL) == mcr_) {
      polled_ &= POLLED_MSR;  // nothing changes, and a wait on MSR goes on
      return false;
    }
    polled_ = 0;
    if (offset == UART_THR && !(lcr_ & LCR_DLAB)) {
      // The byte waits in the FIFO until the line takes it at the next
      // service, as a real transmitter keeps a burst while it shifts the
      // bytes out: meanwhile the driver queues more, and the next THR-empty
      // interrupt sends a whole burst.
      if (txCount_ < fifoDepth_) tx_[txCount_++] = value;
      // The output follows every change of the causes; a burst after IIR
      // named THR empty changes none.
      if (pending_ & IER_ETBEI) {
        pending_ = static_cast<uint8_t>(pending_ & ~IER_ETBEI);
        updateIrq();
      }
      return false;
    }
    if (offset == UART_IER && !(lcr_ & LCR_DLAB)) {
      // Enabling the THR-empty interrupt while the holding register is
      // empty raises it at once: the driver's way to start sending.
      if ((value & IER_ETBEI) && !(ier_ & IER_ETBEI) && txCount_ == 0) pending_ |= IER_ETBEI;
      ier_ = value & IER_ALL;
      updateIrq();
      return ier_ != 0;
    }
    writeRegisterOutOfLine(offset, value);
    return true;
  }

 private:
  static constexpr int FIFO_SIZE = 16;
  static constexpr int FIFO_MASK = FIFO_SIZE - 1;

  uint8_t cause() const {
    uint8_t enabled = pending_ & ier_;
    if (!enabled) return IIR_NO_INT;
    if (enabled & IER_ELSI) return IIR_RLS;
    if (enabled & IER_ERBFI) return (!fifoOn_ || rxCount_ >= trigger_) ? IIR_RDA : IIR_CTI;
    if (enabled & IER_ETBEI) return IIR_THRE;
    return IIR_MS;
  }

  // The IRQ is an edge: raised when the output goes from inactive to active.
  void updateIrq() {
    bool active = (mcr_ & MCR_OUT2) && (pending_ & ier_);
    if (active && !irqActive_) raiseIrq(irq_);
    irqActive_ = active;
  }

  // The caller updates the interrupt output.
  void sampleLines(uint8_t now) {
    now &= MSR_LINES;
    if (now != lines_) linesChanged(now);
  }

  [[gnu::always_inline]] uint8_t readLsr() {
    // A driver polling LSR with nothing else in between is waiting for the
    // transmitter: time passes for it, and the transmitter finishes.
    if ((polled_ & POLLED_LSR) && txCount_) {
      pumpOutPolled();
      updateIrq();
    }
    polled_ = POLLED_LSR;
    uint8_t value = static_cast<uint8_t>((rxCount_ ? LSR_DR : 0) | lsrErrors_ | (txCount_ ? 0 : LSR_THRE | LSR_TEMT));
    if (lsrErrors_) {
      lsrErrors_ = 0;
      pending_ = static_cast<uint8_t>(pending_ & ~IER_ELSI);
      updateIrq();
    }
    return value;
  }

  // uart.cpp
  uint8_t readRegisterOutOfLine(uint16_t offset);
  void writeRegisterOutOfLine(uint16_t offset, uint8_t value);
  void linesChanged(uint8_t now);
  void pumpOut();
  // pumpOut for a driver polling LSR or MSR: a line that takes nothing is
  // waited on (PcBackend::awaitLineRoom) up to deviceWaitEndsMs.
  void pumpOutPolled();
  void writeFcr(uint8_t value);
  void pumpIn();

  UartKind kind_ = UartKind::Uart16550A;
  SerialLine* line_ = nullptr;
  uint8_t irq_ = 0;
  uint8_t ier_ = 0, lcr_ = LCR_WLS_8, mcr_ = 0, scratch_ = 0;
  // The causes there are, in IER's bits: received data waiting, THR empty
  // (until IIR names it or THR is written), line errors, modem deltas.
  uint8_t pending_ = 0;
  bool irqActive_ = false;
  uint8_t lsrErrors_ = 0;
  uint8_t lines_ = 0, deltas_ = 0;
  bool fifoOn_ = false;
  uint8_t fifoDepth_ = 1;  // 16 with the FIFO on
  uint8_t trigger_ = 1;
  // POLLED_LSR: the last access was an LSR read. POLLED_MSR: MSR was read,
  // and since then only MCR written unchanged. One byte for both, so that
  // an access clears them with a single store.
  static constexpr uint8_t POLLED_LSR = 0x01, POLLED_MSR = 0x02;
  uint8_t polled_ = 0;
  uint8_t lastReceived_ = 0;
  uint16_t divisor_ = 12;  // 9600 bps, as a BBS might have left it
  int rxHead_ = 0, rxCount_ = 0;
  int txCount_ = 0;  // the FIFO's bytes are tx_[0] to tx_[txCount_ - 1]
  uint8_t rx_[FIFO_SIZE] = {}, tx_[FIFO_SIZE] = {};
};

// The serial card's registers. The PC carries one card at a time (uart.h
// fits it), and its registers sit at a fixed place, so that the port I/O
// inlined at the driver's call sites reaches them without a pointer.
extern UartModel uartModel;
