// The port parameter and the FOSSIL path: overrides, malformed parameters,
// driver detection and its matching close, and a session's bytes through
// the emulated driver with the UART left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/session_flags.h"
#include "terminal/fossil.h"
#include "pc/clock.h"
#include "pc/pc.h"
#include "pc/uart.h"
#include "pc/uart_registers.h"
#include "terminal/port.h"
#include "terminal/serial.h"
#include "tests/support/door_fixture.h"

namespace {

class Port : public DoorFixture {};

TEST_F(Port, portParameter) {
  struct Case {
    const char* a;
    const char* b;
    int result, code;
    uint16_t base;
    uint8_t vector, mask;
    bool local;
  };
  const Case cases[] = {
      {"PORT:3F8:4", nullptr, 0, 0, 0x3F8, 0x0C, 0x10, false},
      {"port:2f8:3", nullptr, 0, 0, 0x2F8, 0x0B, 0x08, false},  // upper-cased
      {nullptr, "PORT:2E8:5", 0, 0, 0x2E8, 0x0D, 0x20, false},  // the second word
      {"PORT:3F8", nullptr, 1, 7, 0, 0, 0, true},               // one colon
      {"PORT:3F8:4:1", nullptr, 1, 7, 0, 0, 0, true},           // three
      {"PORT:3F8:9", nullptr, 1, 7, 0, 0, 0, true},             // IRQ above 7
      {"PORT::4", nullptr, 1, 7, 0, 0, 0, true},                // no address
      {"PORT:3F8:", nullptr, 1, 7, 0, 0, 0, true},              // no IRQ
      {"PORT:F:0", nullptr, 1, 7, 0, 0, 0, true},               // no FOSSIL port 0
      {"COM2", "NOTHING", 0, 0, 0, 0, 0, false},                // no parameter: nothing changes
      {"PORT:03F8:04 and a long tail", nullptr, 0, 0, 0x3F8, 0x0C, 0x10, false},  // 15 characters taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a ? c.a : c.b);
    resetDoorGlobals();
    int code = 0;
    EXPECT_EQ(parsePortParameter(c.a, c.b, &code), c.result);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(callerTerminal.localMode, c.local);
    if (c.base) {
      EXPECT_EQ(serialPort.customPort, 1);
      EXPECT_EQ(serialPort.baseAddress, c.base);
      EXPECT_EQ(serialPort.irqVector, c.vector);
      EXPECT_EQ(serialPort.irqMask, c.mask);
    } else {
      EXPECT_EQ(serialPort.customPort, 0);
    }
  }
}

TEST_F(Port, customAddressDrivesTheUartThere) {
  int code = 0;
  ASSERT_EQ(parsePortParameter("PORT:2E8:5", nullptr, &code), 0);
  serialPort.comPort = 1;
  callerTerminal.displayOn = true;
  ASSERT_EQ(takeOverUart(), 1);
  EXPECT_EQ(inb(PIC_MASK) & 0x20, 0);
  sendString("via 2E8h");
  EXPECT_EQ(pc->takeCallerBytes(), "via 2E8h");
}

// Dropping DTR takes RTS and OUT2 with it: the modem hangs up, and the card
// can no longer interrupt; raising it sets all three again.
TEST_F(Port, lowerDtrDropsDtrRtsAndTheInterruptGate) {
  serialPort.comPort = 1;
  ASSERT_EQ(takeOverUart(), 1);
  const uint16_t mcr = serialPort.baseAddress + UART_MCR;
  outb(mcr, static_cast<uint8_t>(inb(mcr) | MCR_OUT1 | MCR_LOOP));
  lowerDtr();
  EXPECT_EQ(inb(mcr), MCR_OUT1 | MCR_LOOP);
  EXPECT_FALSE(pc->dtrUp());
  EXPECT_EQ(serialPort.dtrUp, 0);
  raiseDtr();
  EXPECT_EQ(inb(mcr), MCR_DTR | MCR_RTS | MCR_OUT2);
  EXPECT_TRUE(pc->dtrUp());
}

// A driver of the older kind: it answers 04h only, and records every call.
std::vector<uint8_t> calls;
InterruptHandler emulated = nullptr;
void olderDriver(Regs& r) {
  calls.push_back(r.ah());
  if (r.ah() == 0x1C) return;  // unknown function: AX unchanged
  emulated(r);
}

TEST_F(Port, fossilDetectionAndTheMatchingClose) {
  struct Case {
    const char* name;
    bool older;
    uint8_t open, close;
  };
  for (const Case& c : {Case{"answers 1Ch", false, 0x1C, 0x1D}, Case{"answers only 04h", true, 0x04, 0x05}}) {
    SCOPED_TRACE(c.name);
    pc = std::make_unique<SimPc>();
    resetDoorGlobals();
    calls.clear();
    emulated = getVector(VEC_FOSSIL);
    if (c.older) setVector(VEC_FOSSIL, olderDriver);
    uint8_t picBefore = inb(PIC_MASK);
    int code = 0;
    ASSERT_EQ(parsePortParameter("PORT:F:2", nullptr, &code), 0);
    EXPECT_EQ(serialPort.comPort, 1);  // the driver's second port
    EXPECT_EQ(serialPort.useFossil, 1);
    EXPECT_EQ(serialPort.portActive, 1);
    openPort(serialPort.comPort);
    callerTerminal.displayOn = true;
    sendString("hello");
    pc->callerTypes("ok");
    delayMs(10);
    std::string got;
    while (receiveCount()) got += static_cast<char>(receiveChar());
    EXPECT_EQ(got, "ok");
    EXPECT_EQ(modemStatus(), 0);
    restorePort();
    EXPECT_EQ(pc->takeCallerBytes(), "hello");
    EXPECT_EQ(uartLine(), nullptr);  // no UART register was touched
    EXPECT_EQ(inb(PIC_MASK), picBefore);
    EXPECT_EQ(fossilOpenFunction >> 8, c.open);
    if (c.older) {
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.front(), 0x1C);
      EXPECT_EQ(calls.back(), c.close);
    }
  }
}

TEST_F(Port, noFossilDriverGivesCode8AndLocalMode) {
  setVector(VEC_FOSSIL, nullptr);
  int code = 0;
  EXPECT_EQ(parsePortParameter("PORT:F:2", nullptr, &code), 1);
  EXPECT_EQ(code, 8);
  EXPECT_TRUE(callerTerminal.localMode);
  EXPECT_EQ(serialPort.useFossil, 0);
}

TEST_F(Port, fossilCarrierLossIsSeenByTheWatchdog) {
  int code = 0;
  ASSERT_EQ(parsePortParameter("PORT:F:1", nullptr, &code), 0);
  openPort(serialPort.comPort);
  pc->setCarrier(false);
  while (!sessionEnded) delayMs(1000);
  EXPECT_EQ(exitReason, CarrierLost);
  EXPECT_LT(pc->nowMs(), 10000u);
  restorePort();
}

}  // namespace
