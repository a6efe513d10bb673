// The UART model.
#include "terminal/platform/uart.h"

#include <memory>

#include "terminal/platform/pc.h"
#include "terminal/platform/serial_line.h"

namespace {

// Models a serial port's eight registers on top of a SerialLine. Bytes the driver writes wait in
// one ring until pumpOut hands them to the line, and pumpIn fills a second ring that the driver
// reads from. Register accesses and service calls both finish in updateIrq, which turns the
// pending causes into an interrupt. At most one UART is fitted at a time: fitUart builds it and
// makes its line the one in use, and removeUart undoes both.
constexpr int FIFO_SIZE = 16;
constexpr uint8_t IER_RDA = 0x01, IER_THRE = 0x02, IER_LSR = 0x04, IER_MSR = 0x08;
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT2 = 0x08;
constexpr uint8_t LSR_DR = 0x01, LSR_OE = 0x02, LSR_THRE = 0x20, LSR_TEMT = 0x40;
constexpr uint8_t LSR_ERRORS = 0x1E;
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t IIR_NONE = 0x01, IIR_LINE = 0x06, IIR_DATA = 0x04, IIR_TIMEOUT = 0x0C, IIR_THRE = 0x02,
                  IIR_MODEM = 0x00, IIR_FIFO_ON = 0xC0;
// Indexed by the top two bits of the FCR: a write of 0xC1 gives index 3, so 14 bytes.
const uint8_t TRIGGER_LEVELS[4] = {1, 4, 8, 14};

// A line that never comes up: what a port with nothing behind it shows.
class DeadLine : public SerialLine {
 public:
  int receive(uint8_t*, int) override { return 0; }
  // Always more than a FIFO holds, so pumpOut empties the queue in one go and a driver never
  // stalls on a dead port.
  int transmitRoom() override { return 1 << 16; }
  void transmit(const uint8_t*, int) override {}
  uint8_t modemLines() override { return 0; }
  void setModemControl(bool, bool) override {}
  bool inputWaiting() override { return false; }
};

class Uart final : public IoDevice {
 public:
  Uart(UartKind kind, SerialLine* line, uint8_t irq) : kind_(kind), line_(line), irq_(irq) {
    // OUT2 starts set because updateIrq lets no interrupt through without it. DTR and RTS are
    // taken over from the line, which is not called to change them.
    mcr_ = static_cast<uint8_t>((line_->initialModemControl() & (MCR_DTR | MCR_RTS)) | MCR_OUT2);
    // Starting from the present levels keeps the first sampleLines from reporting a change that
    // never happened.
    lines_ = line_->modemLines() & 0xF0;
  }

  SerialLine* line() const { return line_; }

  uint8_t read(uint16_t offset) override {
    uint8_t value = 0xFF;
    lsrPolls_ = offset == 5 ? lsrPolls_ + 1 : 0;
    switch (offset) {
      case 0:
        if (lcr_ & LCR_DLAB) {
          value = static_cast<uint8_t>(divisor_);
        } else if (rxCount_ > 0) {
          value = rx_[rxHead_];
          rxHead_ = (rxHead_ + 1) % FIFO_SIZE;
          --rxCount_;
          lastReceived_ = value;
        } else {
          // Reading an empty receiver repeats the last byte taken.
          value = lastReceived_;
        }
        break;
      case 1:
        value = (lcr_ & LCR_DLAB) ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
        break;
      case 2:
        value = cause();
        // Only a read that reports THR-empty acknowledges it; when a higher cause is reported
        // instead, it stays pending for a later read.
        if (value == IIR_THRE) threPending_ = false;
        if (fifoOn_) value |= IIR_FIFO_ON;
        break;
      case 3:
        value = lcr_;
        break;
      case 4:
        value = mcr_;
        break;
      case 5:
        // A driver polling LSR with nothing else in between is waiting for
        // the transmitter: time passes for it, and the transmitter finishes.
        if (lsrPolls_ > 1) pumpOut();
        value = static_cast<uint8_t>((rxCount_ ? LSR_DR : 0) | lsrErrors_ | (txCount_ ? 0 : LSR_THRE | LSR_TEMT));
        lsrErrors_ = 0;
        break;
      case 6:
        // Sampled here so the driver sees changes since the last service. The read then clears the
        // deltas, and with them the modem interrupt.
        sampleLines();
        value = static_cast<uint8_t>(lines_ | deltas_);
        deltas_ = 0;
        break;
      case 7:
        value = scratch_;
        break;
      default:
        break;
    }
    updateIrq();
    return value;
  }

  void write(uint16_t offset, uint8_t value) override {
    lsrPolls_ = 0;
    switch (offset) {
      case 0:
        if (lcr_ & LCR_DLAB) {
          divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        } else {
          // The byte waits in the FIFO until the line takes it at the next
          // service, as a real transmitter keeps a burst while it shifts the
          // bytes out: meanwhile the driver queues more, and the next
          // THR-empty interrupt sends a whole burst.
          if (txCount_ < txCapacity()) tx_[(txHead_ + txCount_++) % FIFO_SIZE] = value;
          // This holds even when the queue was full and the byte was dropped; pumpOut sets it
          // again once the queue drains.
          threPending_ = false;
        }
        break;
      case 1:
        if (lcr_ & LCR_DLAB) {
          divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        } else {
          // Enabling the THR-empty interrupt while the holding register is
          // empty raises it at once: the driver's way to start sending.
          if ((value & IER_THRE) && !(ier_ & IER_THRE) && txCount_ == 0) threPending_ = true;
          ier_ = value & 0x0F;
        }
        break;
      case 2:
        writeFcr(value);
        break;
      case 3:
        lcr_ = value;
        break;
      case 4: {
        uint8_t old = mcr_;
        mcr_ = value & 0x1F;
        if ((old ^ mcr_) & (MCR_DTR | MCR_RTS)) line_->setModemControl(mcr_ & MCR_DTR, mcr_ & MCR_RTS);
        break;
      }
      case 7:
        scratch_ = value;
        break;
      default:
        break;
    }
    updateIrq();
  }

  bool outputPending() override { return txCount_ > 0; }
  void serviceOutput() override {
    pumpOut();
    updateIrq();
  }

  void service() override {
    pumpOut();
    pumpIn();
    sampleLines();
    updateIrq();
  }

 private:
  int rxCapacity() const { return fifoOn_ ? FIFO_SIZE : 1; }
  int txCapacity() const { return fifoOn_ ? FIFO_SIZE : 1; }

  // The order of the tests is the interrupt priority. No receive timer is kept: with a trigger of
  // 8 and 3 bytes waiting, the timeout cause shows at once, so a short tail is not stranded.
  uint8_t cause() const {
    if ((ier_ & IER_LSR) && lsrErrors_) return IIR_LINE;
    if ((ier_ & IER_RDA) && rxCount_ > 0) {
      if (!fifoOn_ || rxCount_ >= trigger_) return IIR_DATA;
      return IIR_TIMEOUT;
    }
    if ((ier_ & IER_THRE) && threPending_) return IIR_THRE;
    if ((ier_ & IER_MSR) && deltas_) return IIR_MODEM;
    return IIR_NONE;
  }

  void writeFcr(uint8_t value) {
    if (kind_ != UartKind::Uart16550A) return;  // no FIFO: FCR is not there
    bool on = value & 0x01;
    if (on != fifoOn_) {
      fifoOn_ = on;
      // Both queues are emptied on a switch, since 16 queued bytes would not fit the capacity of 1
      // without the FIFO.
      rxCount_ = txCount_ = 0;
      rxHead_ = txHead_ = 0;
    }
    if (!on) return;
    if (value & 0x02) rxCount_ = rxHead_ = 0;
    if (value & 0x04) txCount_ = txHead_ = 0;
    trigger_ = TRIGGER_LEVELS[value >> 6];
  }

  // Leaves early on an empty queue, so THR-empty is raised only when bytes really went out. With
  // 16 queued and room for 10, ten go; if the line then has no room, six wait for the next call
  // and nothing is raised.
  void pumpOut() {
    if (txCount_ == 0) return;
    while (txCount_ > 0) {
      int room = line_->transmitRoom();
      if (room <= 0) return;
      uint8_t chunk[FIFO_SIZE];
      int n = txCount_ < room ? txCount_ : room;
      for (int i = 0; i < n; ++i) chunk[i] = tx_[(txHead_ + i) % FIFO_SIZE];
      line_->transmit(chunk, n);
      txHead_ = (txHead_ + n) % FIFO_SIZE;
      txCount_ -= n;
    }
    threPending_ = true;  // the FIFO ran empty
  }

  void pumpIn() {
    int room = rxCapacity() - rxCount_;
    if (room <= 0) return;
    uint8_t chunk[FIFO_SIZE];
    int n = line_->receive(chunk, room);
    // Asking for no more than the free room keeps the ring from overrunning. With head 14 and 3
    // bytes held, the next goes to slot 1.
    for (int i = 0; i < n; ++i) rx_[(rxHead_ + rxCount_++) % FIFO_SIZE] = chunk[i];
  }

  // Deltas add up in the low four bits until the driver reads the MSR; the 0xF0 mask keeps the
  // levels out of them.
  void sampleLines() {
    uint8_t now = line_->modemLines() & 0xF0;
    uint8_t changed = now ^ lines_;
    if (changed & LINE_CTS) deltas_ |= 0x01;
    if (changed & LINE_DSR) deltas_ |= 0x02;
    if ((changed & LINE_RI) && !(now & LINE_RI)) deltas_ |= 0x04;  // trailing edge of a ring
    if (changed & LINE_DCD) deltas_ |= 0x08;
    lines_ = now;
  }

  void updateIrq() {
    bool active = (mcr_ & MCR_OUT2) && cause() != IIR_NONE;
    // Raised only when the state goes from idle to active. A handler that returns with a cause
    // still pending gets no further interrupt, so it must read IIR until none is left.
    if (active && !irqActive_) raiseIrq(irq_);
    irqActive_ = active;
  }

  UartKind kind_;
  // Not owned: destroying the UART leaves the line alone, and removeUart releases it.
  SerialLine* line_;
  uint8_t irq_;
  uint8_t ier_ = 0, lcr_ = 0x03, mcr_ = 0, scratch_ = 0;
  uint16_t divisor_ = 12;  // 9600 bps, as a BBS might have left it
  uint8_t lsrErrors_ = 0;
  uint8_t lines_ = 0, deltas_ = 0;
  bool fifoOn_ = false;
  uint8_t trigger_ = 1;
  bool threPending_ = false;
  bool irqActive_ = false;
  uint8_t rx_[FIFO_SIZE] = {}, tx_[FIFO_SIZE] = {};
  int rxHead_ = 0, rxCount_ = 0, txHead_ = 0, txCount_ = 0;
  uint8_t lastReceived_ = 0;
  int lsrPolls_ = 0;
};

DeadLine deadLine;
std::unique_ptr<Uart> fitted;

}  // namespace

// The qualified call skips virtual dispatch; the cast is valid only for a device that really is a
// Uart.
uint8_t pc_detail::uartRead(IoDevice* uart, uint16_t offset) { return static_cast<Uart*>(uart)->Uart::read(offset); }

void pc_detail::uartWrite(IoDevice* uart, uint16_t offset, uint8_t value) {
  static_cast<Uart*>(uart)->Uart::write(offset, value);
}

void fitUart(uint16_t base, uint8_t irq, int comNumber) {
  // The old UART goes first, so its line is released before the backend is asked for the next one.
  removeUart();
  SerialLine* line = pcBackend().serialLineFor(comNumber);
  if (!line) line = &deadLine;
  fitted = std::make_unique<Uart>(pcBackend().uartKind(), line, irq);
  attachIoDevice(base, 8, fitted.get(), true);
  setLineInUse(line);
}

void removeUart() {
  if (!fitted) return;
  detachIoDevice(fitted.get());
  // Fetched before the reset destroys the UART that holds the pointer.
  SerialLine* line = fitted->line();
  fitted.reset();
  if (lineInUse() == line) setLineInUse(nullptr);
  line->release();
}

// The UART stays attached and keeps its line pointer, so a later removeUart calls release on that
// line again.
void releaseUartLine() {
  if (!fitted) return;
  if (lineInUse() == fitted->line()) setLineInUse(nullptr);
  fitted->line()->release();
}

SerialLine* uartLine() { return fitted ? fitted->line() : nullptr; }

// Unlike removeUart, this drops the UART without calling release on its line.
void resetUarts() {
  if (fitted) detachIoDevice(fitted.get());
  if (fitted && lineInUse() == fitted->line()) setLineInUse(nullptr);
  fitted.reset();
}
