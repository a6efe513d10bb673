// Port set-up, modem control and restore.
#include "terminal/port.h"

#include <cstring>

#include "terminal/session_flags.h"
#include "terminal/caller_charset.h"
#include "terminal/console.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "terminal/interrupt_guard.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/uart.h"
#include "terminal/serial.h"
#include "terminal/tick_watchdog.h"
#include "terminal/uart_io.h"

namespace {

constexpr int PARAMETER_COPY = 15;
constexpr int COLON_SPAN = 12;
constexpr int ADDRESS_DIGITS = 4;
constexpr int IRQ_DIGITS = 2;
constexpr int ERROR_BAD_PORT = 7;
constexpr int ERROR_NO_FOSSIL = 8;
constexpr uint8_t FCR_FIFO_14 = FCR_FIFO_ENABLE | FCR_TRIGGER_14;  // C1h
constexpr uint8_t MCR_KEEP_ON_HANG_UP = MCR_DTR | MCR_OUT2;      // 09h
// lowerDtr takes DTR, RTS and OUT2 away together (MCR AND F4h): the modem
// hangs up, and the card's interrupt output is cut off from the 8259.
constexpr uint8_t MCR_HANG_UP_CLEARS = MCR_DTR | MCR_RTS | MCR_OUT2;
constexpr uint32_t DRAIN_TURN_MS = 55;
constexpr int DRAIN_PASSES = 5;

struct StandardPort {
  uint16_t base;
  uint8_t irq;
};
const StandardPort STANDARD_PORTS[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

InterruptHandler savedBreakVector = nullptr;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int malformed(int* errorCode) {
  callerTerminal.localMode = true;
  *errorCode = ERROR_BAD_PORT;
  return 1;
}

// The parameter from its "PORT" on, colons cut to NULs; false when it is not there.
bool findParameter(const char* text, char* work) {
  if (!text) return false;
  int n = 0;
  for (; n < PARAMETER_COPY && text[n]; ++n) {
    char c = text[n];
    work[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  work[n] = '\0';
  const char* at = std::strstr(work, "PORT");
  if (!at) return false;
  std::memmove(work, at, std::strlen(at) + 1);
  return true;
}

void detectFifo() {
  uartOut(UART_FCR, FCR_FIFO_14);
  serialPort.txBurstSize = (uartIn(UART_IIR) & IIR_FIFO_ENABLED) ? 15 : 1;
}

// Ends the set-up for a port with no carrier: the door ends at once.
void noCarrier() {
  sessionEnded = 1;
  remoteOff = 1;
  serialPort.portActive = 0;
  lowerDtr();
}

void selectPort() {
  if (!serialPort.customPort) {
    int16_t com = serialPort.comPort;
    if (com < 1 || com > 4) {
      serialPort.portActive = 0;
      return;
    }
    const StandardPort& p = STANDARD_PORTS[com - 1];
    serialPort.baseAddress = p.base;
    serialPort.irqVector = static_cast<uint8_t>(p.irq + 8);
    serialPort.irqMask = static_cast<uint8_t>(1u << p.irq);
  }
  // On the PC the card is simply there; here the platform wires the UART at
  // this address and IRQ to the host's line for the caller's COM port.
  fitUart(serialPort.baseAddress, static_cast<uint8_t>(serialPort.irqVector - 8), serialPort.comPort);
  uartInit();
  serialPort.dtrUp = 1;
  if (carrierPresent())
    serialPort.portActive = 1;
  else
    noCarrier();
}

}  // namespace

void breakHandler(Regs&) { sessionEnded = 1; }

int parsePortParameter(const char* a, const char* b, int* errorCode) {
  char work[PARAMETER_COPY + 1];
  if (!findParameter(a, work) && !findParameter(b, work)) return 0;
  int colons = 0;
  char* fields[2] = {nullptr, nullptr};
  for (int i = 0; i < COLON_SPAN && work[i]; ++i)
    if (work[i] == ':') {
      work[i] = '\0';
      if (colons < 2) fields[colons] = work + i + 1;
      ++colons;
    }
  if (colons != 2) return malformed(errorCode);
  const char* address = fields[0];
  const char* next = fields[1];

  if (address[0] == 'F') {
    // PORT:F:1 is the driver's port 0. A number that names no port (0, or
    // not a digit) would hand the driver a port of -1 or worse: malformed.
    if (next[0] < '1' || next[0] > '9') return malformed(errorCode);
    serialPort.comPort = static_cast<int16_t>(next[0] - '1');
    if (fossilDetect()) {
      serialPort.useFossil = 1;
      serialPort.portActive = 1;
      return 0;
    }
    serialPort.useFossil = 0;
    callerTerminal.localMode = true;
    *errorCode = ERROR_NO_FOSSIL;
    return 1;
  }

  // An address or IRQ without a single digit is malformed too: base 0 or a
  // made-up IRQ would drive whatever sits there.
  uint16_t base = 0;
  int digits = 0;
  for (; digits < ADDRESS_DIGITS && hexDigit(address[digits]) >= 0; ++digits)
    base = static_cast<uint16_t>(base * 16 + hexDigit(address[digits]));
  if (digits == 0) return malformed(errorCode);
  int irq = 0;
  int irqDigits = 0;
  for (; irqDigits < IRQ_DIGITS && next[irqDigits] >= '0' && next[irqDigits] <= '9'; ++irqDigits)
    irq = irq * 10 + (next[irqDigits] - '0');
  if (irqDigits == 0 || irq > 7) return malformed(errorCode);
  serialPort.baseAddress = base;
  serialPort.irqVector = static_cast<uint8_t>(irq + 8);
  serialPort.irqMask = static_cast<uint8_t>(1u << irq);
  serialPort.customPort = 1;
  callerTerminal.localMode = false;
  return 0;
}

void uartInit() {
  uartOut(UART_IER, 0);
  uartIn(UART_RBR);
  uartIn(UART_MSR);
  uartIn(UART_LSR);
  detectFifo();
  serialPort.ierShadow = IER_RECEIVE;
  uartOut(UART_IER, IER_RECEIVE);
  uartOut(UART_MCR, MCR_ON);
}

int takeOverUart() {
  selectPort();
  if (!serialPort.portActive) return 0;
  serialPort.savedSerialVector = getVector(serialPort.irqVector);
  setVector(serialPort.irqVector, serialInterrupt);
  serialPort.savedLcr = uartIn(UART_LCR);
  serialPort.savedMcr = uartIn(UART_MCR);
  serialPort.savedPicMask = inb(PIC_MASK);
  uartInit();
  outb(PIC_MASK, static_cast<uint8_t>(inb(PIC_MASK) & ~serialPort.irqMask));
  outb(PIC_COMMAND, PIC_EOI);
  return 1;
}

void openPort(int16_t comPort) {
  serialPort.comPort = comPort;
  if (!callerTerminal.localMode && !serialPort.useFossil) takeOverUart();
  serialPort.xoffSent = 0;
  serialPort.xoffReceived = 0;
  serialPort.txOverflows = 0;
  serialPort.ctrlKReceived = 0;
  serialPort.carrierWatch = 1;

  installTickWatchdog();
  installConsoleHooks();
  savedBreakVector = getVector(VEC_CTRL_BREAK);
  setVector(VEC_CTRL_BREAK, breakHandler);
  serialPort.hooksInstalled = 1;
}

ModemStatus modemStatus() { return readModemStatus(); }

int carrierPresent() {
  if (serialPort.useFossil) return (fossilCall(0x03) & MSR_DCD) ? 1 : 0;
  return (uartIn(UART_MSR) & MSR_DCD) ? 1 : 0;
}

void lowerDtr() {
  if (serialPort.useFossil) {
    fossilCall(0x06, 0);
  } else {
    uartOut(UART_MCR, static_cast<uint8_t>(uartIn(UART_MCR) & ~MCR_HANG_UP_CLEARS));
  }
  serialPort.dtrUp = 0;
}

void raiseDtr() {
  if (serialPort.useFossil) {
    serialPort.dtrUp = fossilCall(0x06, 1) & 1;
    return;
  }
  uartInit();
  serialPort.dtrUp = 1;
}

// The drain, step by step (a pass is drainTurns waits of 55 ms; every keyIs
// asks without sleeping, so that a turn is its wait):
//
//   Watch: carrier watched and remote output off? ---yes--> done (0)
//     v
//   Poll:  keyIs once; session ended? ---------------yes--> done (0)
//     v
//   Check: transmitter busy, ring empty ---------------------> Empty
//          transmitter busy, CTS up, bytes left the ring since the last
//          look (it is working) ---------------passes := 0--> Watch
//          otherwise (idle, CTS down, or a line that takes nothing) --> Pass
//   Pass:  keyIs, passes + 1; each turn: wait, keyIs,
//          session ended --> done (0); ring empty --> Empty;
//          bytes left the ring --passes := 0--> Watch
//          turns used up: the fifth pass --> done (1, gave up), else Poll
//   Empty: LSR shows THR empty --> done (0), else Pass
int drainOutput() {
  if (serialPort.useFossil) {
    serialPort.ctsDown = 0;
    return 0;
  }
  enum class Step { Watch, Poll, Check, Pass, Empty };
  int passes = 0;
  // "The transmitter works" is bytes leaving the ring, not the transmitter
  // merely running: a host line that pushes back (a caller who stopped
  // reading while the line stays up) keeps it busy with nothing going out,
  // and counts as CTS held down, so the drain still gives up.
  uint16_t seenTail = transmitQueue.tail;
  auto moved = [&seenTail] {
    if (transmitQueue.tail == seenTail) return false;
    seenTail = transmitQueue.tail;
    return true;
  };
  int result = 0;
  Step step = Step::Watch;
  for (bool done = false; !done;) {
    switch (step) {
      case Step::Watch:
        if (serialPort.carrierWatch && remoteOff) {
          done = true;
          break;
        }
        step = Step::Poll;
        break;
      case Step::Poll:
        (void)keyIs(0, KeyWait::None);
        if (sessionEnded) {
          done = true;
          break;
        }
        step = Step::Check;
        break;
      case Step::Check:
        step = Step::Pass;
        if (serialPort.txBusy) {
          if (txPending() == 0) {
            step = Step::Empty;
          } else if ((uartIn(UART_MSR) & MSR_CTS) && moved()) {
            passes = 0;  // no time is counted while the transmitter works
            step = Step::Watch;
          }
        }
        break;
      case Step::Pass: {
        (void)keyIs(0, KeyWait::None);
        ++passes;
        step = Step::Poll;
        for (int turn = 0; turn < serialPort.drainTurns; ++turn) {
          delayMs(DRAIN_TURN_MS);
          (void)keyIs(0, KeyWait::None);
          if (sessionEnded) {
            done = true;
            break;
          }
          if (txPending() == 0) {
            step = Step::Empty;
            break;
          }
          if (moved()) {  // bytes went out during the turn: the pass does not count
            passes = 0;
            step = Step::Watch;
            break;
          }
        }
        if (!done && step == Step::Poll && passes >= DRAIN_PASSES) {
          result = 1;
          done = true;
        }
        break;
      }
      case Step::Empty:
        if (uartIn(UART_LSR) & LSR_THRE)
          done = true;
        else
          step = Step::Pass;
        break;
    }
  }
  serialPort.ctsDown = static_cast<int16_t>(result);
  return result;
}

void sendRaw(const char* text) {
  {
    InterruptsOff off;
    transmitQueue.head = transmitQueue.tail = transmitQueue.count = 0;
  }
  serialPort.carrierWatch = 0;
  serialPort.drainTurns = 5;
  for (const char* p = text; *p; ++p) {
    uint8_t byte = static_cast<uint8_t>(*p);
    if (serialPort.useFossil) {
      fossilCall(0x01, byte);
    } else {
      InterruptsOff off;
      uartOut(UART_THR, byte);
    }
    drainOutput();
  }
}

void restorePort() {
  if (!callerTerminal.localMode && serialPort.portActive) {
    if (serialPort.useFossil) {
      fossilClose();
    } else {
      serialPort.drainTurns = static_cast<int16_t>(txPending() ? txPending() : 1);
      serialPort.carrierWatch = 1;
      tickWatchdog.watchdogBusy = 0;
      drainOutput();
      {
        InterruptsOff off;
        uartOut(UART_IER, 0);
        uartIn(UART_RBR);
        uartOut(UART_LCR, serialPort.savedLcr);
        uint8_t mcr = serialPort.savedMcr;
        if (remoteOff) mcr &= MCR_KEEP_ON_HANG_UP;
        uartOut(UART_MCR, mcr);
        if (serialPort.txBurstSize != 1) {
          uartOut(UART_FCR, FCR_FIFO_ENABLE);
          uartOut(UART_FCR, 0);
        }
        uint8_t mask = inb(PIC_MASK);
        mask = static_cast<uint8_t>((mask & ~serialPort.irqMask) | (serialPort.savedPicMask & serialPort.irqMask));
        outb(PIC_MASK, mask);
        setVector(serialPort.irqVector, serialPort.savedSerialVector);
      }
      releaseUartLine();  // the host's line settings go back as they were found
    }
  }
  serialPort.portActive = 0;
  if (serialPort.hooksInstalled) {
    removeTickWatchdog();
    removeConsoleHooks();
    setVector(VEC_CTRL_BREAK, savedBreakVector);
    serialPort.hooksInstalled = 0;
  }
  enableInterrupts();
}
