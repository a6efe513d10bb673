// The emulated PC: registers, the interrupt vector table, the interrupt flag,
// the master 8259 interrupt controller, port I/O and the delivery points.
//
// The door has one thread. "Interrupts" (the timer tick, a device IRQ,
// Ctrl-Break) are delivered synchronously, at delivery points: every inb and
// outb, every int86 service call, every delay, the BIOS keyboard status
// call, and sti (what fell due while interrupts were off comes now). A write
// to the UART that cannot raise its interrupt (THR data, IER 0, MCR
// unchanged) is no point: it only shortens the driver's per-byte chain of
// countdown writes, and what is due comes at its next access.
//
// At a point with interrupts on, the CPU looks at the 8259's output (INTR:
// a request it would pass now) and one countdown, pointsLeft, says when the
// devices and the clock are next looked at:
//
//   a point --interrupts off------------------------------> nothing taken
//      |                         (virtual clock: the devices' output moves on)
//      | on: --pointsLeft; still above 0:
//      |       INTR up ------------------------------------> requested IRQs taken
//      |       INTR down ----------------------------------> nothing taken
//      v 0: N points have passed, or a wait has just ended
//   the full point:
//      devices serviced (their lines looked at, their IRQs raised)
//      clock read, the ticks due raised as IRQ 0 (at most 32 caught up)
//      requested IRQs taken, highest priority first, each handler to its iret
//      a pending Ctrl-Break taken
//      pointsLeft := N (POINTS_PER_SERVICE); always 0 on the virtual clock,
//      where every point is a full one
//
// So a requested IRQ is taken at the next point with interrupts on, a tick at
// most N points late on a host clock (microseconds of work), and the tests'
// virtual clock sees every point in full. A hardware interrupt runs its
// vector's handler with the interrupt flag clear (as the CPU does) and
// restores it on return (iret); points inside a handler that turned
// interrupts on again take IRQs already requested, never a new clock read.
// The 8259 keeps a mask (port 21h), request and in-service bits, and takes
// a non-specific end-of-interrupt (20h written to port 20h): a handler that
// forgets its EOI blocks every IRQ of equal or lower priority, as on the PC.
//
// Everything outside pc/ reaches the machine only through this header and
// its siblings (video.h, dos.h, clock.h, files.h, uart.h, uart_registers.h);
// the UART model and the port decoding sit in pc/detail/, which no include
// root above pc/ holds.
#pragma once

#include <cstdint>

#include "pc/uart.h"
#include "pc/uart_registers.h"

class SerialLine;
struct DosDate;
struct DosTime;
struct VideoGrid;

// The register record handed to a service. `data` stands in for DS:DX where a
// DOS function takes a buffer (function 40h).
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  const void* data = nullptr;
  bool carry = false;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  void setAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void setAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void setDh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
  void setDl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
};

inline uint16_t hiLo(uint8_t hi, uint8_t lo) { return static_cast<uint16_t>((hi << 8) | lo); }

using InterruptHandler = void (*)(Regs&);

// Vector numbers the door uses.
constexpr uint8_t VEC_TIMER = 0x08;     // IRQ 0, the 18.2 Hz tick
constexpr uint8_t VEC_VIDEO = 0x10;
constexpr uint8_t VEC_KEYBOARD = 0x16;
constexpr uint8_t VEC_USER_TICK = 0x1C;  // called by the BIOS tick handler
constexpr uint8_t VEC_DOS = 0x21;
constexpr uint8_t VEC_CTRL_BREAK = 0x23;
constexpr uint8_t VEC_FOSSIL = 0x14;

// 8259 ports and commands.
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint16_t PIC_MASK = 0x21;
constexpr uint8_t PIC_EOI = 0x20;  // non-specific end of interrupt

// DOS functions 35h and 25h.
InterruptHandler getVector(uint8_t vector);
void setVector(uint8_t vector, InterruptHandler handler);

// A software interrupt: a delivery point, then the vector's handler.
inline void int86(uint8_t vector, Regs& regs);

// cli / sti. Interrupt handlers may call these too.
inline void disableInterrupts();
inline void enableInterrupts();
inline bool interruptsEnabled();

// Port I/O: the PIC at 20h/21h, devices attached below, anything else reads
// FFh and ignores writes (no card there). Each access is a delivery point.
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);
// The same at `base` + `offset`, as a driver names its card's registers:
// inline, so that a register named by a constant reaches the serial card's
// entry point for that register without decoding at run time.
inline uint8_t inb(uint16_t base, uint16_t offset);
inline void outb(uint16_t base, uint16_t offset, uint8_t value);

// A device decoding a range of I/O ports (the UART model).
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t read(uint16_t offset) = 0;
  virtual void write(uint16_t offset, uint8_t value) = 0;
  // Called at the full delivery points (interrupts on): the device looks at
  // its line and raises its IRQ.
  virtual void service() {}
  // Bytes written that have not reached the line yet, and moving them on.
  // On a cheap (virtual) clock this runs at every point, interrupts on or
  // off, so the tests' caller has every byte as soon as it is written.
  virtual bool outputPending() { return false; }
  virtual void serviceOutput() {}
};

// Before the machine sleeps: devices are serviced and their interrupts taken
// until their output has reached their lines (or a bound of rounds), so what
// the door has sent goes out before it waits.
void settleDevices();
void attachIoDevice(uint16_t base, uint16_t count, IoDevice* device);
void detachIoDevice(IoDevice* device);

// A device line into the 8259 (IRQ 0-7): the request bit is set and the
// interrupt is taken at the next delivery point it is allowed at.
void raiseIrq(int irq);

// A delivery point (the countdown above); inline, as output passes several
// per byte and most of them only count down.
inline void deliveryPoint();
// The point that follows a wait (idling, a delay): a full one, since time
// has passed.
void deliveryPointAfterWait();
// A backend call that slept outside the machine's own waits (a host line
// waiting for room): the next point is a full one, as after a wait, so
// that the ticks which fell due meanwhile are taken on time.
void clockReadDue();
// N of the picture above. A host clock read is a call into the kernel's time
// page, and a 16-byte transmitter must be emptied about as often as the
// driver fills it: output passes several points per byte.
constexpr int32_t POINTS_PER_SERVICE = 64;
// After a long stall (a suspended process, a slow disk) at most this many
// ticks are caught up, not delivered as an unbounded storm.
constexpr uint64_t MAX_TICKS_CAUGHT_UP = 32;

// What the host (or the simulation) provides under the PC.
class PcBackend {
 public:
  virtual ~PcBackend() = default;
  // Milliseconds on a monotonic clock; the tick is derived from it.
  virtual uint64_t monotonicMs() = 0;
  // True when monotonicMs costs no more than a memory read (a virtual clock).
  virtual bool clockIsCheap() const { return false; }
  virtual void wallClock(DosDate& date, DosTime& time) = 0;
  // The next key word (scan code << 8 | character), or false when none waits.
  virtual bool readKey(uint16_t& key) = 0;
  // Waits until input may have arrived or `untilMs` is reached, whichever
  // is first. Called only when no key and nothing else is due.
  virtual void idle(uint64_t untilMs) = 0;
  // Shows the local screen (host: ncurses); called at delivery points only.
  virtual void present(const VideoGrid& grid) = 0;
  // A pending Ctrl-Break (host: SIGINT), taken once.
  virtual bool takeBreak() = 0;
  // The line behind COM `comNumber` (1-based), opened on first use and owned
  // by the backend; nullptr when there is none.
  virtual SerialLine* serialLineFor(int comNumber) { (void)comNumber; return nullptr; }
  // The UART the serial cards carry.
  virtual UartKind uartKind() { return UartKind::Uart16550A; }
  // True once the host has been told that the caller is gone while a line
  // was in use (host: SIGHUP or SIGTERM): no carrier to wait for, no modem
  // to hang up, and little time left before the host ends the process.
  virtual bool lineHangUpSignalled() { return false; }
  // The name of the last host signal that asked the door to stop ("SIGTERM",
  // "SIGHUP", "SIGINT"), for the door's log; nullptr when none came.
  virtual const char* stopSignalName() { return nullptr; }
  // The UART's driver polls for its transmitter while `line` takes nothing:
  // the line is waited on (SerialLine::awaitRoom) until it can take more, a
  // key comes, or `untilMs`. The host watches its keyboard too.
  virtual void awaitLineRoom(SerialLine& line, uint64_t untilMs);
  // Runs a program with no arguments on the sysop's terminal and waits for it
  // (DOS 4Bh); false when it cannot start. The default has no terminal to
  // give it.
  virtual bool runProgram(const char* path) {
    (void)path;
    return false;
  }
};

// The backend in force; a headless default (system clock, no keyboard) is
// there from program start, so file and clock services work in any program.
PcBackend& pcBackend();
void setPcBackend(PcBackend* backend);  // nullptr restores the default

// Next tick's time in monotonic ms, for idling.
uint64_t nextTickDueMs();
// Where a device's wait (a line with no room, waited on while the driver
// polls) ends at the latest: as a long wait for a key (keyWaitEndsMs) while
// the ticks can be taken at the next point, since the wait also ends for a
// key, for the line taking more and for a signal, and the ticks that fell
// due are then taken together (a slow caller's line costs a wake-up per
// chunk it takes, and few besides); 0 (no sleep) with interrupts off or
// inside the timer's own handler, where a sleep would only hold ticks back.
uint64_t deviceWaitEndsMs();
// Where a long wait for a key (keyboard.h, KeyWait::Long) ends at the
// latest: KEY_WAIT_TICKS ticks on with a host clock, the next tick with a
// cheap (virtual) one. A door that only waits for a key has nothing to do
// on most ticks (the handlers only count them), while a key, a caller's byte
// or a signal ends the wait at once; the ticks that fell due are then taken
// together. So a door waiting at a menu wakes twice a second rather than
// eighteen times, and the tests' timings stay exact. Nine ticks is the
// watchdog's carrier sample.
uint64_t keyWaitEndsMs();
constexpr uint64_t KEY_WAIT_TICKS = 9;

// Puts the whole machine back to power-on state: default vectors, PIC
// masked as the BIOS leaves it, interrupts on, screen cleared (tests).
void resetPc();

// The inline halves of the calls above.
namespace pc_detail {
extern bool interruptFlag;
extern int32_t pointsLeft;
extern bool intr;  // the 8259 has a request that may be taken now
// The backend's clock is cheap (virtual): every point is a full one.
extern bool virtualClock;
extern InterruptHandler vectors[256];
void fullPoint();
// The serial card's base while the UART model is the first card on the bus,
// else a value no port has; and its registers, one entry point each (pc.cpp,
// over pc/detail/). A write's entry point says whether it was a delivery
// point (false for a write that cannot raise the interrupt).
extern uint32_t uartModelBase;
template <uint16_t Offset> uint8_t uartRegisterIn();
template <uint16_t Offset> bool uartRegisterOut(uint8_t value);

// The entry points by offset: a constant offset picks its entry point when
// the call is compiled.
using CardIn = uint8_t (*)();
using CardOut = bool (*)(uint8_t);
inline constexpr CardIn CARD_IN[UART_REGISTERS] = {
    &uartRegisterIn<0>, &uartRegisterIn<1>, &uartRegisterIn<2>, &uartRegisterIn<3>,
    &uartRegisterIn<4>, &uartRegisterIn<5>, &uartRegisterIn<6>, &uartRegisterIn<7>};
inline constexpr CardOut CARD_OUT[UART_REGISTERS] = {
    &uartRegisterOut<0>, &uartRegisterOut<1>, &uartRegisterOut<2>, &uartRegisterOut<3>,
    &uartRegisterOut<4>, &uartRegisterOut<5>, &uartRegisterOut<6>, &uartRegisterOut<7>};
}  // namespace pc_detail

[[gnu::always_inline]] inline void deliveryPoint() {
  if (pc_detail::interruptFlag) {
    if (--pc_detail::pointsLeft > 0 && !pc_detail::intr) return;
  } else if (!pc_detail::virtualClock) {
    return;
  }
  pc_detail::fullPoint();
}

inline void disableInterrupts() { pc_detail::interruptFlag = false; }

inline void enableInterrupts() {
  pc_detail::interruptFlag = true;
  deliveryPoint();
}

inline bool interruptsEnabled() { return pc_detail::interruptFlag; }

[[gnu::always_inline]] inline void int86(uint8_t vector, Regs& regs) {
  deliveryPoint();
  pc_detail::vectors[vector](regs);
}

[[gnu::always_inline]] inline uint8_t inb(uint16_t base, uint16_t offset) {
  if (base != pc_detail::uartModelBase || offset >= UART_REGISTERS) return inb(static_cast<uint16_t>(base + offset));
  deliveryPoint();
  return pc_detail::CARD_IN[offset]();
}

[[gnu::always_inline]] inline void outb(uint16_t base, uint16_t offset, uint8_t value) {
  if (base != pc_detail::uartModelBase || offset >= UART_REGISTERS) {
    outb(static_cast<uint16_t>(base + offset), value);
    return;
  }
  // A write that cannot have raised an interrupt is no point: what is due is
  // taken at the next access, a few instructions on.
  if (pc_detail::CARD_OUT[offset](value)) deliveryPoint();
}
