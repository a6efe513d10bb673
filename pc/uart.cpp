// The UART model.
#include "pc/uart.h"

#include <cstring>

#include "pc/pc.h"
#include "pc/serial_line.h"
#include "pc/detail/port_io.h"
#include "pc/detail/uart_model.h"

namespace {

// Runs the serial card between the I/O bus and a SerialLine. Driver reads and writes reach the one
// uartModel through the card, while service() moves queued output to the line, takes received
// bytes in and samples errors and modem lines. Each of these records its cause in pending_, using
// the IER bit of the same meaning, and updateIrq() then settles the interrupt output. The fitted
// flag guards the free functions: the model's line is used only while it is set.
const uint8_t TRIGGER_LEVELS[4] = {1, 4, 8, 14};

// A line that never comes up: what a port with nothing behind it shows.
class DeadLine : public SerialLine {
 public:
  DeadLine() { keepModemLines(0); }
  int receive(uint8_t*, int) override { return 0; }
  // Always offers room, so pumpOut() empties the transmitter and THR empty still comes due; a
  // driver on a dead port does not wait for ever.
  int transmitRoom() override { return 1 << 16; }
  void transmit(const uint8_t*, int) override {}
  uint8_t modemLines() override { return 0; }
  void setModemControl(bool, bool) override {}
  bool inputWaiting() override { return false; }
};

// The card on the I/O bus: its registers are uartModel's.
class UartCard final : public IoDevice {
 public:
  uint8_t read(uint16_t offset) override { return uartModel.read(offset); }
  void write(uint16_t offset, uint8_t value) override { uartModel.write(offset, value); }
  bool outputPending() override { return uartModel.outputPending(); }
  void serviceOutput() override { uartModel.serviceOutput(); }
  void service() override { uartModel.service(); }
};

DeadLine deadLine;
UartCard card;
bool fitted = false;

}  // namespace

UartModel uartModel;

// Assigning a fresh model drops all state of an earlier fit. The line must not be null, as it is
// asked for its state at once; fitUart() puts deadLine in its place.
void UartModel::fit(UartKind kind, SerialLine* line, uint8_t irq) {
  *this = UartModel{};
  kind_ = kind;
  line_ = line;
  irq_ = irq;
  mcr_ = static_cast<uint8_t>((line_->initialModemControl() & (MCR_DTR | MCR_RTS)) | MCR_OUT2);
  // Stored directly, not through linesChanged(), so the lines' first state leaves no delta bits.
  lines_ = line_->modemLines() & MSR_LINES;
}

void UartModel::service() {
  pumpOut();
  pumpIn();
  if (uint8_t errors = line_->takeLineErrors() & LSR_ERRORS) {
    lsrErrors_ |= errors;
    pending_ |= IER_ELSI;
  }
  // The line's own look (a host connection notices a hang-up signal here),
  // not only what it keeps for MSR reads.
  sampleLines(line_->modemLines());
  updateIrq();
}

void UartModel::pumpIn() {
  // Asking for no more than the free room keeps the ring from overrunning unread bytes: with 16
  // slots, head 14 and count 3, the next byte lands in slot 1.
  int room = fifoDepth_ - rxCount_;
  if (room <= 0) return;
  uint8_t chunk[FIFO_SIZE];
  int n = line_->receive(chunk, room);
  for (int i = 0; i < n; ++i) rx_[(rxHead_ + rxCount_++) & FIFO_MASK] = chunk[i];
  if (rxCount_ > 0) pending_ |= IER_ERBFI;
}

uint8_t UartModel::readRegisterOutOfLine(uint16_t offset) {
  uint8_t value = 0xFF;
  switch (offset) {
    case UART_RBR:
      if (lcr_ & LCR_DLAB) {
        value = static_cast<uint8_t>(divisor_);
      } else if (rxCount_ > 0) {
        value = rx_[rxHead_];
        rxHead_ = (rxHead_ + 1) & FIFO_MASK;
        // The cause stays pending until the last byte is taken.
        if (--rxCount_ == 0) pending_ = static_cast<uint8_t>(pending_ & ~IER_ERBFI);
        lastReceived_ = value;
      } else {
        value = lastReceived_;
      }
      break;
    case UART_IER:
      value = (lcr_ & LCR_DLAB) ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
      break;
    case UART_LCR:
      value = lcr_;
      break;
    case UART_MCR:
      value = mcr_;
      break;
    case UART_SCR:
      value = scratch_;
      break;
    default:
      break;
  }
  updateIrq();
  return value;
}

// The two latch cases do not test DLAB, so the caller must have done so. Writing 0x0C low and 0x01
// high gives divisor 0x010C.
void UartModel::writeRegisterOutOfLine(uint16_t offset, uint8_t value) {
  switch (offset) {
    case UART_DLL:  // THR data is written inline
      divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
      break;
    case UART_DLM:  // IER is written inline
      divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
      break;
    case UART_FCR:
      writeFcr(value);
      break;
    case UART_LCR:
      lcr_ = value;
      break;
    case UART_MCR: {
      uint8_t old = mcr_;
      mcr_ = value & MCR_ALL;
      // The line hears only of a DTR or RTS change; an OUT2 change acts through updateIrq() below.
      if ((old ^ mcr_) & (MCR_DTR | MCR_RTS)) line_->setModemControl(mcr_ & MCR_DTR, mcr_ & MCR_RTS);
      break;
    }
    case UART_SCR:
      scratch_ = value;
      break;
    default:
      break;
  }
  updateIrq();
}

void UartModel::writeFcr(uint8_t value) {
  if (kind_ != UartKind::Uart16550A) return;  // no FIFO: FCR is not there
  bool on = value & FCR_FIFO_ENABLE;
  // Only a change of the enable bit empties both FIFOs; writing the same setting again keeps
  // waiting bytes unless a reset bit is set.
  if (on != fifoOn_) {
    fifoOn_ = on;
    fifoDepth_ = on ? FIFO_SIZE : 1;
    rxCount_ = txCount_ = 0;
    rxHead_ = 0;
  }
  if (on) {
    if (value & FCR_RCVR_RESET) rxCount_ = rxHead_ = 0;
    if (value & FCR_XMIT_RESET) txCount_ = 0;
    trigger_ = TRIGGER_LEVELS[value >> FCR_TRIGGER_SHIFT];
  }
  if (rxCount_ == 0) pending_ = static_cast<uint8_t>(pending_ & ~IER_ERBFI);
}

void UartModel::linesChanged(uint8_t now) {
  uint8_t changed = now ^ lines_;
  if (changed & LINE_CTS) deltas_ |= MSR_DCTS;
  if (changed & LINE_DSR) deltas_ |= MSR_DDSR;
  // A ring counts when it ends, not when it starts.
  if ((changed & LINE_RI) && !(now & LINE_RI)) deltas_ |= MSR_TERI;
  if (changed & LINE_DCD) deltas_ |= MSR_DDCD;
  lines_ = now;
  if (deltas_) pending_ |= IER_EDSSI;  // the caller updates the output
}

void UartModel::pumpOut() {
  if (txCount_ == 0) return;
  // With 16 bytes queued and room for 10, 10 go out, 6 move to the front and the line is asked
  // again. Returning early on no room leaves THR empty unraised.
  while (txCount_ > 0) {
    int room = line_->transmitRoom();
    if (room <= 0) return;
    int n = txCount_ < room ? txCount_ : room;
    line_->transmit(tx_, n);
    txCount_ -= n;
    // What the line could not take yet waits at the front, so that a THR
    // write always lands at the FIFO's count.
    if (txCount_ > 0) std::memmove(tx_, tx_ + n, static_cast<size_t>(txCount_));
  }
  pending_ |= IER_ETBEI;
}

void UartModel::pumpOutPolled() {
  pumpOut();
  // One wait and one more try, not a loop: bytes still refused stay queued.
  if (txCount_ == 0) return;
  uint64_t until = deviceWaitEndsMs();
  pcBackend().awaitLineRoom(*line_, until);
  if (until) clockReadDue();
  pumpOut();
}

void fitUart(uint16_t base, uint8_t irq, int comNumber) {
  // Must come before fit(), which overwrites the line pointer that removal releases.
  removeUart();
  SerialLine* line = pcBackend().serialLineFor(comNumber);
  if (!line) line = &deadLine;
  uartModel.fit(pcBackend().uartKind(), line, irq);
  fitted = true;
  attachUartCard(base, &card);
  setLineInUse(line);
}

void removeUart() {
  if (!fitted) return;
  detachIoDevice(&card);
  fitted = false;
  SerialLine* line = uartModel.line();
  if (lineInUse() == line) setLineInUse(nullptr);
  line->release();
}

// Leaves fitted set, so a later removeUart() calls release() on the same line again.
void releaseUartLine() {
  if (!fitted) return;
  if (lineInUse() == uartModel.line()) setLineInUse(nullptr);
  uartModel.line()->release();
}

SerialLine* uartLine() { return fitted ? uartModel.line() : nullptr; }

// Unlike removeUart(), does not call the line's release().
void resetUarts() {
  if (fitted) detachIoDevice(&card);
  if (fitted && lineInUse() == uartModel.line()) setLineInUse(nullptr);
  fitted = false;
}
