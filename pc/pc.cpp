// Vector table, interrupt flag, 8259 model, port I/O and the delivery points.
#include "pc/pc.h"

#include <time.h>

#include <cstdlib>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/detail/port_io.h"
#include "pc/clock.h"
#include "pc/system_clock.h"
#include "pc/dos.h"
#include "pc/fossil_driver.h"
#include "pc/keyboard.h"
#include "pc/serial_line.h"
#include "pc/video.h"

namespace {

constexpr uint32_t NO_UART_MODEL = 0x10000;  // above every port

// Tick period: 65536 / 1193182 s. Tick n is due at n * 65536000 / 1193182 ms.
constexpr uint64_t PIT_HZ = 1193182;
constexpr uint64_t TICK_DIVISOR = 65536;

struct Pic {
  uint8_t mask = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade, IRQ 6 open
  uint8_t request = 0;
  uint8_t inService = 0;
};

struct AttachedDevice {
  uint16_t base;
  uint16_t count;
  IoDevice* device;
  bool uart;
};

// The headless default: the system clock, no keyboard, idling sleeps.
class HeadlessBackend : public PcBackend {
 public:
  uint64_t monotonicMs() override { return systemMonotonicMs(); }
  void wallClock(DosDate& date, DosTime& time) override { systemWallClock(date, time); }
  bool readKey(uint16_t&) override { return false; }
  void idle(uint64_t untilMs) override {
    uint64_t now = systemMonotonicMs();
    if (untilMs <= now) return;
    uint64_t ms = untilMs - now;
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    nanosleep(&ts, nullptr);
  }
  void present(const VideoGrid&) override {}
  bool takeBreak() override { return false; }
};

HeadlessBackend headless;
PcBackend* backend = &headless;

using pc_detail::interruptFlag;
using pc_detail::intr;
using pc_detail::pointsLeft;
using pc_detail::vectors;
using pc_detail::virtualClock;
Pic pic;
std::vector<AttachedDevice> devices;
uint64_t tickBaseMs = 0;
uint64_t ticksRaised = 0;
uint32_t biosTicks = 0;
bool delivering = false;  // a full point is at work; points inside it take IRQs only

void mapPorts() {
  pc_detail::firstCard = pc_detail::FirstCard{nullptr, false, 0, 0};
  pc_detail::uartModelBase = NO_UART_MODEL;
  if (devices.empty()) return;
  const AttachedDevice& d = devices.front();
  uint32_t end = static_cast<uint32_t>(d.base) + d.count;
  bool overPic = d.base <= PIC_MASK && end > PIC_COMMAND;
  if (overPic || end > 0x10000) return;
  pc_detail::firstCard = pc_detail::FirstCard{d.device, d.uart, d.base, d.count};
  if (d.uart && d.count >= UART_REGISTERS) pc_detail::uartModelBase = d.base;
}

void ignoreInterrupt(Regs&) {}

// BIOS timer handler: count the tick, let the user tick hook run, EOI.
void biosTimerHandler(Regs&) {
  ++biosTicks;
  Regs r;
  int86(VEC_USER_TICK, r);
  outb(PIC_COMMAND, PIC_EOI);
}

// DOS default Ctrl-Break handler: end the program.
void dosBreakHandler(Regs&) { std::exit(3); }

void installDefaultVectors() {
  for (auto& v : vectors) v = ignoreInterrupt;
  vectors[VEC_TIMER] = biosTimerHandler;
  vectors[VEC_VIDEO] = biosVideoService;
  vectors[VEC_KEYBOARD] = biosKeyboardService;
  vectors[VEC_DOS] = dosService;
  vectors[VEC_CTRL_BREAK] = dosBreakHandler;
  vectors[VEC_FOSSIL] = fossilDriver;
}

struct VectorTableInit {
  VectorTableInit() { installDefaultVectors(); }
} vectorTableInit;

// Rounded up, so that at the returned millisecond the tick is due.
uint64_t tickDueMs(uint64_t n) { return tickBaseMs + (n * TICK_DIVISOR * 1000 + PIT_HZ - 1) / PIT_HZ; }

uint64_t ticksDueNow() {
  uint64_t now = backend->monotonicMs();
  if (now < tickBaseMs) return 0;
  return (now - tickBaseMs) * PIT_HZ / (TICK_DIVISOR * 1000);
}

// The highest-priority IRQ that may be taken now, or -1: the lowest-numbered
// line requested and unmasked, unless it or a higher one is in service.
int nextIrq() {
  unsigned ready = static_cast<unsigned>(pic.request & ~pic.mask) & 0xFFu;
  unsigned either = ready | pic.inService;
  if (!either) return -1;
  int irq = __builtin_ctz(either);
  return ((pic.inService >> irq) & 1u) ? -1 : irq;
}

// The 8259's output to the CPU follows every change of its registers.
void updateIntr() { intr = nextIrq() >= 0; }

void deliverIrqs() {
  int irq;
  while (interruptFlag && (irq = nextIrq()) >= 0) {
    uint8_t bit = static_cast<uint8_t>(1u << irq);
    pic.request = static_cast<uint8_t>(pic.request & ~bit);
    pic.inService = static_cast<uint8_t>(pic.inService | bit);
    interruptFlag = false;  // the CPU clears IF on entry ...
    Regs r;
    vectors[static_cast<uint8_t>(0x08 + irq)](r);
    interruptFlag = true;   // ... and iret restores it
  }
  updateIntr();
}

}  // namespace

namespace pc_detail {
bool interruptFlag = true;
int32_t pointsLeft = 0;
bool intr = false;
bool virtualClock = false;
InterruptHandler vectors[256];
FirstCard firstCard = {nullptr, false, 0, 0};
uint32_t uartModelBase = NO_UART_MODEL;
}  // namespace pc_detail

PcBackend& pcBackend() { return *backend; }

void PcBackend::awaitLineRoom(SerialLine& line, uint64_t untilMs) { (void)line.awaitRoom(untilMs, -1); }

void setPcBackend(PcBackend* b) {
  backend = b ? b : &headless;
  virtualClock = backend->clockIsCheap();
  tickBaseMs = backend->monotonicMs();
  ticksRaised = 0;
  pointsLeft = 0;
}

InterruptHandler getVector(uint8_t vector) { return vectors[vector]; }

void setVector(uint8_t vector, InterruptHandler handler) {
  vectors[vector] = handler ? handler : ignoreInterrupt;
}


// Ports the first card does not decode: the 8259, later cards, and ports
// with no card (which read FFh).
uint8_t pc_detail::inbPicOrLaterCard(uint16_t port) {
  if (port == PIC_MASK) return pic.mask;
  if (port == PIC_COMMAND) return pic.request;  // OCW3 left at its reset choice: IRR
  for (const AttachedDevice& d : devices)
    if (port >= d.base && port < d.base + d.count) return d.device->read(static_cast<uint16_t>(port - d.base));
  return 0xFF;
}

void pc_detail::outbPicOrLaterCard(uint16_t port, uint8_t value) {
  if (port == PIC_MASK) {
    pic.mask = value;
    updateIntr();  // a request it unmasks is taken at the next point
  } else if (port == PIC_COMMAND) {
    // Non-specific EOI: the highest-priority (lowest) in-service bit is cleared.
    if (value == PIC_EOI) pic.inService = static_cast<uint8_t>(pic.inService & (pic.inService - 1));
    updateIntr();  // as is one the in-service bit held back
  } else {
    for (const AttachedDevice& d : devices)
      if (port >= d.base && port < d.base + d.count) {
        d.device->write(static_cast<uint16_t>(port - d.base), value);
        break;
      }
  }
}

uint8_t inb(uint16_t port) {
  deliveryPoint();
  return pc_detail::decodeIn(port);
}

void outb(uint16_t port, uint8_t value) {
  pc_detail::decodeOut(port, value);
  deliveryPoint();
}

template <uint16_t Offset> uint8_t pc_detail::uartRegisterIn() { return uartModel.read(Offset); }

template <uint16_t Offset> bool pc_detail::uartRegisterOut(uint8_t value) { return uartModel.write(Offset, value); }

template uint8_t pc_detail::uartRegisterIn<0>();
template uint8_t pc_detail::uartRegisterIn<1>();
template uint8_t pc_detail::uartRegisterIn<2>();
template uint8_t pc_detail::uartRegisterIn<3>();
template uint8_t pc_detail::uartRegisterIn<4>();
template uint8_t pc_detail::uartRegisterIn<5>();
template uint8_t pc_detail::uartRegisterIn<6>();
template uint8_t pc_detail::uartRegisterIn<7>();
template bool pc_detail::uartRegisterOut<0>(uint8_t);
template bool pc_detail::uartRegisterOut<1>(uint8_t);
template bool pc_detail::uartRegisterOut<2>(uint8_t);
template bool pc_detail::uartRegisterOut<3>(uint8_t);
template bool pc_detail::uartRegisterOut<4>(uint8_t);
template bool pc_detail::uartRegisterOut<5>(uint8_t);
template bool pc_detail::uartRegisterOut<6>(uint8_t);
template bool pc_detail::uartRegisterOut<7>(uint8_t);

void attachUartCard(uint16_t base, IoDevice* card) {
  detachIoDevice(card);
  devices.push_back(AttachedDevice{base, UART_REGISTERS, card, true});
  mapPorts();
}

void attachIoDevice(uint16_t base, uint16_t count, IoDevice* device) {
  detachIoDevice(device);
  devices.push_back(AttachedDevice{base, count, device, false});
  mapPorts();
}

void detachIoDevice(IoDevice* device) {
  for (auto it = devices.begin(); it != devices.end();)
    it = (it->device == device) ? devices.erase(it) : it + 1;
  mapPorts();
}

void raiseIrq(int irq) {
  if (irq < 0 || irq >= 8) return;
  pic.request = static_cast<uint8_t>(pic.request | (1u << irq));
  updateIntr();
}

uint64_t nextTickDueMs() { return tickDueMs(ticksRaised + 1); }

uint64_t deviceWaitEndsMs() {
  if (!interruptFlag || (pic.inService & 1u)) return 0;
  return keyWaitEndsMs();
}

uint64_t keyWaitEndsMs() { return tickDueMs(ticksRaised + (virtualClock ? 1 : KEY_WAIT_TICKS)); }

void pc_detail::fullPoint() {
  if (virtualClock)
    for (const AttachedDevice& d : devices) d.device->serviceOutput();
  if (!interruptFlag) return;
  if (delivering || pointsLeft > 0) {
    // INTR alone (or a handler that turned interrupts on again within a
    // full point): the requested IRQs, nothing else.
    deliverIrqs();
    return;
  }
  delivering = true;
  pointsLeft = 0;
  virtualClock = backend->clockIsCheap();  // asked here too: a backend says it once constructed
  for (const AttachedDevice& d : devices) d.device->service();
  uint64_t due = ticksDueNow();
  if (due > ticksRaised + MAX_TICKS_CAUGHT_UP) ticksRaised = due - MAX_TICKS_CAUGHT_UP;
  do {
    if (due > ticksRaised) {
      ++ticksRaised;
      raiseIrq(0);
    }
    deliverIrqs();
  } while (interruptFlag && due > ticksRaised && !(pic.request & 1));
  if (interruptFlag && backend->takeBreak()) {
    Regs r;
    vectors[VEC_CTRL_BREAK](r);
  }
  delivering = false;
  pointsLeft = virtualClock ? 0 : POINTS_PER_SERVICE;
}

void settleDevices() {
  constexpr int MAX_ROUNDS = 512;  // a full transmit ring in 15-byte bursts, with room
  for (int round = 0; round < MAX_ROUNDS; ++round) {
    bool pending = false;
    for (const AttachedDevice& d : devices) {
      d.device->service();
      pending = pending || d.device->outputPending();
    }
    if (interruptFlag && !delivering && pic.request) deliverIrqs();
    if (!pending && !(interruptFlag && pic.request)) {
      bool again = false;
      for (const AttachedDevice& d : devices) again = again || d.device->outputPending();
      if (!again) return;
    }
  }
}

void deliveryPointAfterWait() {
  pointsLeft = 0;
  deliveryPoint();
}

void clockReadDue() { pointsLeft = 0; }

uint32_t biosTickCount() { return biosTicks; }

void resetPc() {
  installDefaultVectors();
  interruptFlag = true;
  pic = Pic{};
  updateIntr();
  resetUarts();
  resetFossilDriver();
  devices.clear();
  mapPorts();
  tickBaseMs = backend->monotonicMs();
  ticksRaised = 0;
  biosTicks = 0;
  delivering = false;
  virtualClock = backend->clockIsCheap();
  pointsLeft = 0;
  resetVideo();
  resetKeyboard();
  dosConsole().reset();
}
