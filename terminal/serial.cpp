// Serial queues and the UART's interrupt handler.
#include "terminal/serial.h"

#include "terminal/session_flags.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "terminal/interrupt_guard.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "terminal/port.h"
#include "terminal/tick_watchdog.h"
#include "terminal/uart_io.h"

SerialPortState serialPort = {.drainTurns = 100};
ReceiveQueue receiveQueue;
TransmitQueue transmitQueue;

namespace {

constexpr uint32_t PAUSED_TURN_MS = 200;
constexpr int PAUSED_TURNS_EMPTY = 200;

void setIer(uint8_t value) {
  serialPort.ierShadow = value;
  uartOut(UART_IER, value);
}

// IER 0 then 0Bh: a fresh edge for a transmitter that is already empty.
[[gnu::always_inline]] inline void armTransmitter() {
  serialPort.ierShadow = IER_TRANSMIT;
  uartOut(UART_IER, 0);
  uartOut(UART_IER, IER_TRANSMIT);
}

void stopTransmitter() {
  setIer(IER_RECEIVE);
  serialPort.txBusy = 0;
}

bool remoteIdle() { return callerTerminal.localMode || !serialPort.portActive; }

void transmitBurst() {
  TransmitQueue& q = transmitQueue;
  if (serialPort.xoffReceived || q.count == 0) {
    stopTransmitter();
    return;
  }
  // A burst runs with interrupts off (in the handler, or from sendPriority,
  // whose callers turn them off), so nothing else moves the ring meanwhile:
  // its read position and count are kept at hand and written back once.
  uint16_t tail = q.tail, count = q.count;
  const uint16_t burst = serialPort.txBurstSize;
  uint16_t sent = 0;
  while (sent < burst) {
    if (count == 0 || (readModemStatus() & MODEM_HOLD)) break;
    uartOut(UART_THR, q.bytes[tail]);
    tail = (tail + 1) & TX_MASK;
    --count;
    ++sent;
  }
  q.tail = tail;
  q.count = count;
  serialPort.txBusy = 1;
  if (sent < burst) stopTransmitter();
}

// `lsr` is the status the handler kept. Its data-ready bit is used up by the
// read: after a resume the handler comes back to this step with the same kept
// status, and reading the empty receive buffer again would deliver the
// resuming byte a second time, as a key.
void receiveByte(uint8_t& lsr) {
  if (!(lsr & LSR_DR)) return;
  lsr = static_cast<uint8_t>(lsr & ~LSR_DR);
  uint8_t byte = uartIn(UART_RBR);
  // A key whose echo cannot reach the caller (output has stood still) is no
  // sign that anyone is there: a caller who types but never reads would
  // otherwise hold the node for ever.
  if (!serialPort.txStalled) {
    tickWatchdog.idleSeconds = 0;  // interrupts are off here already
    tickWatchdog.idleMinutes = 0;
  }
  if (byte == CTRL_K) {
    serialPort.ctrlKReceived = 1;
    return;
  }
  serialPort.ctrlKReceived = 0;
  if (byte == XOFF) {
    serialPort.xoffReceived = 1;
    return;
  }
  if (serialPort.xoffReceived) {
    serialPort.resumePending = 1;
    serialPort.xoffReceived = 0;
    return;
  }
  if (serialPort.resumePending) {
    serialPort.resumePending = 0;
    serialPort.xoffReceived = 0;
    return;
  }
  if (serialPort.xoffSent) return;
  ReceiveQueue& q = receiveQueue;
  q.bytes[q.head] = byte;
  q.head = (q.head + 1) & RX_MASK;
  ++q.count;
  if (q.count >= RX_HIGH_WATER) {
    serialPort.xoffSent = 1;
    sendPriority(XOFF);
  }
}

// The ring takes the byte (1) or refuses it (0).
[[gnu::always_inline]] inline int enqueueByte(uint8_t byte) {
  TransmitQueue& q = transmitQueue;
  bool wrapBlocked = q.head == TX_MASK && q.tail < TX_MASK && q.count != 0;
  // The ring is also full when every slot but the one kept for a
  // flow-control byte is taken; without this check a long text would write
  // over bytes not yet sent once the read position sat at the last slot.
  bool full = q.count >= TX_QUEUE_SIZE - 1;
  if (wrapBlocked || full) {
    ++serialPort.txOverflows;
    if (!serialPort.xoffReceived && !serialPort.ctsDown) armTransmitter();
    return 0;
  }
  q.bytes[q.head] = byte;
  q.head = (q.head + 1) & TX_MASK;
  {
    InterruptsOff off;
    ++q.count;
  }
  if (serialPort.dtrUp || !(uartIn(UART_IER) & IER_ETBEI)) armTransmitter();
  return 1;
}

void lineStalled() {
  serialPort.ctsDown = 1;
  sessionEnded = 1;
  remoteOff = 1;
}

// The wait after the ring refused a byte; false when sendString must return.
bool waitForRoom() {
  int turns = txPending() ? txPending() : PAUSED_TURNS_EMPTY;
  int turn = 0;
  for (; turn < turns; ++turn) {
    if (sessionEnded) return false;
    if (!serialPort.xoffReceived) break;
    delayMs(PAUSED_TURN_MS);
    (void)keyIs(0, KeyWait::None);  // keeps the session checks and the sysop's keys alive
  }
  if (turn == turns && modemStatus() == MODEM_CARRIER_LOST) {
    lineStalled();
    return false;
  }
  serialPort.txOverflows = 0;
  serialPort.ctsDown = 0;
  remoteOff = 0;
  // The line may not drain at all (a caller who stopped reading while it
  // stays up): the session's checks and the sysop's keys get a turn once a
  // tick, leaving the caller's bytes queued for the next prompt, and the
  // session's end (time limit, F8, a hang-up signal) ends the wait too. The
  // inactivity time-out that ends it while output stands still is a stalled
  // line, as CTS held down would be. A transmitter that stopped after a short
  // burst with its holding register still full is waited for as well: the
  // ring's refusal has armed its interrupt, which restarts it once the
  // register empties, and offering the byte again meanwhile would only spin.
  uint32_t turnAt = biosTickCount();
  while (!serialPort.ctrlKReceived) {
    if (serialPort.txBusy) {
      if (modemStatus() == MODEM_CARRIER_LOST) {
        lineStalled();
        return false;
      }
    } else if (uartIn(UART_LSR) & LSR_THRE) {
      break;
    }
    if (biosTickCount() != turnAt) {
      turnAt = biosTickCount();
      sessionTurn();
    }
    if (inactivityExpired || sessionEnded) {
      if (inactivityExpired && serialPort.txStalled) lineStalled();
      return false;
    }
  }
  serialPort.txOverflows = 0;
  return true;
}

}  // namespace

// One entry serves every cause the UART has pending:
//
//   IIR --no interrupt--> leave: EOI, IER 0 then ierShadow (a fresh edge)
//    | pending: LSR kept
//    v
//   dispatch on IIR bits 1-2 <------------------------------------------+
//    RDA (and CTI) ------------------------------> Receive              |
//    THRE -------------> Transmit ---------------> Receive              |
//    RLS: LSR read, MSR too after an error ------------------> End      |
//    MS:  CTS up: transmitter re-armed, a held XOFF resumes -> Transmit |
//         CTS down: transmitter off ----------------------> Receive     |
//   Transmit: a burst when THR is empty, the transmitter armed and CTS  |
//             up; the transmitter off when CTS is down or XOFF came     |
//   Receive:  receiveByte; a resume re-arms the transmitter -> Transmit |
//             otherwise ------------------------------------> End       |
//   End:      LSR kept, IIR read: still pending -------------------------+
//             none ----------------------------------------> leave
void serialInterrupt(Regs&) {
  enum class Step { Receive, Transmit, End };
  uint8_t iir = uartIn(UART_IIR);
  if (!(iir & IIR_NO_INT)) {
    uint8_t lsr = uartIn(UART_LSR);
    for (;;) {
      Step step = Step::End;
      switch (iir & IIR_ID_8250) {
        case IIR_RDA:
          step = Step::Receive;
          break;
        case IIR_THRE:
          step = Step::Transmit;
          break;
        case IIR_RLS:
          if (uartIn(UART_LSR) & LSR_ERRORS) uartIn(UART_MSR);
          break;
        case IIR_MS:
        default:
          if (uartIn(UART_MSR) & MSR_CTS) {
            armTransmitter();
            if (serialPort.xoffReceived) {
              serialPort.xoffReceived = 0;
              serialPort.resumePending = 1;
            }
            step = Step::Transmit;
          } else {
            setIer(IER_RECEIVE);
            step = Step::Receive;
          }
          break;
      }
      while (step != Step::End) {
        if (step == Step::Transmit) {
          step = Step::Receive;
          if (!(lsr & LSR_THRE) || serialPort.ierShadow != IER_TRANSMIT) continue;
          if (!(uartIn(UART_MSR) & MSR_CTS)) {
            setIer(IER_RECEIVE);
            continue;
          }
          transmitBurst();
          if (serialPort.xoffReceived) setIer(IER_RECEIVE);
        } else {
          receiveByte(lsr);
          step = Step::End;
          if (serialPort.resumePending) {
            serialPort.resumePending = 0;
            armTransmitter();
            step = Step::Transmit;
          }
        }
      }
      lsr = uartIn(UART_LSR);
      iir = uartIn(UART_IIR);
      if (iir & IIR_NO_INT) break;
    }
  }
  disableInterrupts();
  outb(PIC_COMMAND, PIC_EOI);
  uartOut(UART_IER, 0);
  uartOut(UART_IER, serialPort.ierShadow);
}

void sendPriority(uint8_t byte) {
  TransmitQueue& q = transmitQueue;
  // The ring keeps one slot for this; a second flow-control byte on a ring
  // already brim full is dropped (the state it announces is kept anyway).
  if (q.count >= TX_QUEUE_SIZE) return;
  q.tail = (q.tail - 1) & TX_MASK;
  q.bytes[q.tail] = byte;
  ++q.count;
  if (serialPort.txBusy) return;
  serialPort.txBusy = 1;
  transmitBurst();
  (void)transmitterEmptied();  // a byte still in it goes with the next burst
  serialPort.txBusy = 0;
}

bool transmitterEmptied() {
  // On the PC the register empties within a character time; a host line
  // that pushes back may keep it full as long as its caller does not read.
  constexpr int THR_WAIT_READS = 4096;
  for (int read = 0; read < THR_WAIT_READS; ++read)
    if (uartIn(UART_LSR) & LSR_THRE) return true;
  return false;
}

void watchOutputStall() {
  const TransmitQueue& q = transmitQueue;
  serialPort.txStalled = q.count != 0 && q.tail == serialPort.stallWatchTail && !serialPort.xoffReceived;
  serialPort.stallWatchTail = q.tail;
}

void sendChar(uint8_t byte) {
  if (remoteIdle()) return;
  if (serialPort.useFossil) {
    fossilCall(0x01, byte);
    return;
  }
  if (txFree()) enqueueByte(byte);
}

namespace {

// sendString's general case: FOSSIL, a longer text, or a ring that may refuse.
[[gnu::noinline]] void sendStringQueued(const char* text) {
  if (serialPort.useFossil) {
    for (const char* p = text; *p; ++p) fossilCall(0x01, static_cast<uint8_t>(*p));
    serialPort.ctrlKReceived = 0;
    return;
  }
  if (txFree() == 0 && !waitForRoom()) {
    serialPort.ctrlKReceived = 0;
    return;
  }
  for (const char* p = text; *p;) {
    if (enqueueByte(static_cast<uint8_t>(*p))) {
      ++p;
      continue;
    }
    if (!waitForRoom()) break;
  }
  serialPort.ctrlKReceived = 0;
}

}  // namespace

void sendString(const char* text) {
  if (remoteIdle()) return;
  // A picture goes out a byte at a time: a text of one byte that the ring
  // has room for (free, and no wrap pending) needs none of the loop's state.
  if (!serialPort.useFossil && text[0] != '\0' && text[1] == '\0' && txFree() != 0 &&
      transmitQueue.head != TX_MASK) {
    enqueueByte(static_cast<uint8_t>(text[0]));
    serialPort.ctrlKReceived = 0;
    return;
  }
  sendStringQueued(text);
}

int receiveCount() {
  if (remoteIdle()) return 0;
  if (serialPort.useFossil) return static_cast<uint16_t>(fossilCall(0x0C) + 1);
  return receiveQueue.count;
}

uint8_t receiveChar() {
  if (remoteIdle()) return 0;
  if (serialPort.useFossil) {
    uint8_t byte = static_cast<uint8_t>(fossilCall(0x02));
    resetInactivity();
    return byte;
  }
  ReceiveQueue& q = receiveQueue;
  uint16_t count;
  {
    InterruptsOff off;
    count = q.count;
  }
  if (count == 0) return 0;
  uint8_t byte = q.bytes[q.tail];
  q.tail = (q.tail + 1) & RX_MASK;
  {
    InterruptsOff off;
    --q.count;
    count = q.count;
  }
  if (serialPort.xoffSent && count <= RX_LOW_WATER) {
    serialPort.xoffSent = 0;
    InterruptsOff off;
    sendPriority(XON);
  }
  return byte;
}

int txFree() { return serialPort.portActive ? TX_MASK - transmitQueue.count : 0; }

int txPending() { return transmitQueue.count; }

void discardTransmitQueue() {
  InterruptsOff off;
  transmitQueue.head = transmitQueue.tail = transmitQueue.count = 0;
  serialPort.xoffReceived = 0;
}

void sampleModemLines() {
  if (serialPort.portActive && !callerTerminal.localMode) modemStatus();
}

void resetSerialPort() {
  serialPort = SerialPortState{.drainTurns = 100};
  receiveQueue = ReceiveQueue{};
  transmitQueue = TransmitQueue{};
}
