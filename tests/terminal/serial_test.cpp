// The serial driver over the UART model and the simulated caller: receive
// flow control, output pausing and resuming, the transmit ring's limits, the
// drain, modem control and the registers given back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "door/caller_info.h"
#include "terminal/session_flags.h"
#include "door/door_exit.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/uart.h"
#include "terminal/input.h"
#include "terminal/port.h"
#include "terminal/serial.h"
#include "terminal/tick_watchdog.h"
#include "tests/support/door_fixture.h"

namespace {

class Serial : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    remoteCaller(false);
    callerInfo.minutesLeftAtStart = 600;  // no time limit within these tests
    pc->takeCallerBytes();
  }
  std::string drainReceived() {
    std::string got;
    while (receiveCount()) got += static_cast<char>(receiveChar());
    return got;
  }
};

TEST_F(Serial, bytesTravelBothWaysOnEitherUart) {
  for (UartKind kind : {UartKind::Uart16550A, UartKind::Uart16450}) {
    SCOPED_TRACE(kind == UartKind::Uart16550A ? "16550A" : "16450");
    pc = std::make_unique<SimPc>();
    pc->uart = kind;
    resetDoorGlobals();
    remoteCaller(false);
    EXPECT_EQ(serialPort.txBurstSize, kind == UartKind::Uart16550A ? 15 : 1);
    std::string text(300, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(' ' + i % 90);
    sendString(text.c_str());
    EXPECT_EQ(pc->takeCallerBytes(), text);
    // Bytes above 7Fh and NULs come through as they are; the input layer
    // decides what they mean.
    pc->callerTypes(std::string("hi\x00\xE9\xFF", 5) + "there");
    delayMs(10);
    EXPECT_EQ(drainReceived(), std::string("hi\x00\xE9\xFF", 5) + "there");
  }
}

// A serial device's receive errors come to the handler as the line-status
// interrupt, which reads them away (the door ignores them); the bytes around
// them still arrive, and nothing stays pending.
TEST_F(Serial, lineErrorsAreReadAwayAndTheBytesStillArrive) {
  for (uint8_t error : {LSR_OE, LSR_PE, LSR_FE, LSR_BI}) {
    SCOPED_TRACE(static_cast<int>(error));
    pc->lineErrors(error);
    pc->callerTypes("ok");
    delayMs(10);
    EXPECT_EQ(drainReceived(), "ok");
    EXPECT_EQ(inb(serialPort.baseAddress, UART_LSR) & LSR_ERRORS, 0);
    EXPECT_TRUE(inb(serialPort.baseAddress, UART_IIR) & IIR_NO_INT);
  }
}

TEST_F(Serial, ninetySixthByteSendsXoffAndReadingToSixtyFourSendsXonAheadOfQueuedOutput) {
  pc->callerTypes(std::string(120, 'a'));
  delayMs(100);
  EXPECT_EQ(receiveCount(), 96);  // the rest were dropped while XOFF was out
  EXPECT_EQ(pc->takeCallerBytes(), "\x13");

  pc->setCts(false);  // the modem holds output back: it waits in the ring
  sendString("QUEUED");
  delayMs(10);
  EXPECT_EQ(pc->takeCallerBytes(), "");
  for (int i = 0; i < 31; ++i) receiveChar();
  EXPECT_EQ(serialPort.xoffSent, 1);  // 65 left
  receiveChar();
  EXPECT_EQ(serialPort.xoffSent, 0);
  pc->setCts(true);
  delayMs(10);
  EXPECT_EQ(pc->takeCallerBytes(), "\x11QUEUED");
}

TEST_F(Serial, xoffPausesOutputAndTheNextByteResumesWithoutBeingAKey) {
  pc->callerTypes("\x13");
  delayMs(10);
  sendString("paused");
  delayMs(1000);
  EXPECT_EQ(pc->takeCallerBytes(), "");
  pc->callerTypes("R");
  delayMs(10);
  EXPECT_EQ(pc->takeCallerBytes(), "paused");
  EXPECT_EQ(receiveCount(), 0);
}

// A burst comes off the line in one piece; the keys it holds are then read
// one by one, and the keyboard is asked between them. That ask must not wait
// while keys are in the queue, or a paste goes at one key per wait.
TEST_F(Serial, keysOfABurstAreReadWithoutAWaitBetweenThem) {
  const std::string pasted = "a line pasted at once";
  pc->callerTypes(pasted);
  delayMs(10);
  uint64_t start = pcBackend().monotonicMs();
  std::string got;
  while (got.size() < pasted.size())
    if (uint16_t key = pollKey()) got += static_cast<char>(key);
  EXPECT_EQ(got, pasted);
  EXPECT_EQ(pcBackend().monotonicMs(), start);
}

TEST_F(Serial, ctrlKNeverReachesTheApplication) {
  pc->callerTypes("a\x0B" "b\x0B\x0B" "c");
  delayMs(10);
  EXPECT_EQ(drainReceived(), "abc");
}

TEST_F(Serial, fullRingDropsForSendCharAndMakesSendStringWait) {
  pc->setCts(false);
  for (int i = 0; i < 4095; ++i) sendChar('x');
  EXPECT_EQ(txPending(), 4095);
  EXPECT_EQ(txFree(), 0);
  sendChar('y');
  EXPECT_EQ(txPending(), 4095);
  // sendString waits on the full ring; with output paused and the carrier
  // gone at last it gives up and marks the line lost.
  pc->callerTypes("\x13");
  delayMs(10);
  pc->carrierAt(pc->nowMs() + 5000, false);
  EXPECT_EQ(serialPort.xoffReceived, 1);
  sendString("z");
  EXPECT_GT(pc->nowMs(), 4095u * 200);
  EXPECT_EQ(sessionEnded, 1);
  EXPECT_EQ(remoteOff, 1);
  EXPECT_EQ(serialPort.ctsDown, 1);
}

// On a host clock the transmitter's FIFO is emptied at the next service,
// which comes after so many counted points. A driver whose ring is full
// while its transmitter is idle only re-arms IER and asks again; those
// writes must still let time pass, or sendString never returns.
class HostCadencePc : public SimPc {
 public:
  bool clockIsCheap() const override { return false; }
};

TEST_F(Serial, aFullRingBehindAnIdleTransmitterDrainsOnAHostClock) {
  pc = std::make_unique<HostCadencePc>();
  setPcBackend(pc.get());  // asked again, now that the clock calls itself costly
  resetDoorGlobals();
  remoteCaller(false);
  pc->takeCallerBytes();
  sendChar('A');  // a burst of one: 'A' waits in the FIFO, and the burst has ended
  ASSERT_EQ(serialPort.txBusy, 0);
  TransmitQueue& q = transmitQueue;  // the rest of a full ring behind it
  while (q.count < TX_MASK) {
    q.bytes[q.head] = 'x';
    q.head = (q.head + 1) & TX_MASK;
    ++q.count;
  }
  alarm(60);  // a hang here is the fault: the process ends, and the test with it
  sendString("B");
  alarm(0);
  delayMs(3000);
  EXPECT_EQ(pc->takeCallerBytes(), "A" + std::string(TX_MASK, 'x') + "B");
}

// On a host clock a door waiting at a prompt sleeps several ticks per ask of
// the keyboard; the drain's own keyboard polls must still take a tick each,
// whatever loop reached it, or its passes (and a hang-up's "ATH1") stretch.
TEST_F(Serial, drainPollsTakeATickEachEvenFromAKeyLoopOnAHostClock) {
  pc = std::make_unique<HostCadencePc>();
  setPcBackend(pc.get());
  resetDoorGlobals();
  remoteCaller(false);
  auto drainMs = [&] {
    uint64_t start = pc->nowMs();
    sendRaw("ATH1\r");
    return pc->nowMs() - start;
  };
  uint64_t alone = drainMs();
  // The same drain reached from inside a key loop (a prompt's turn check).
  static std::function<uint64_t()> drainFromPrompt;
  static uint64_t fromKeyLoop;
  drainFromPrompt = drainMs;
  fromKeyLoop = 0;
  setInputHooks(InputHooks{.turnCheck = [] {
    setInputHooks(InputHooks{});
    fromKeyLoop = drainFromPrompt();
  }});
  pc->keyAt(pc->nowMs() + 2 * alone + 1000, 'x');  // after the drain, whose polls would take it
  EXPECT_EQ(waitAnyKey(), 'x');
  EXPECT_EQ(pc->takeCallerBytes(), "ATH1\rATH1\r");
  EXPECT_EQ(fromKeyLoop, alone);
  EXPECT_LT(alone, 2000u);  // a few ticks a byte

  // A key loop itself waits long: a key two seconds on is met in a few waits.
  pc->keyAt(pc->nowMs() + 2000, 'k');
  int idles = 0;
  pc->onIdle = [&](SimPc&) { ++idles; };
  EXPECT_EQ(waitAnyKey(), 'k');
  EXPECT_LE(idles, 6);
}

// A drain's turn is its 55 ms and a paused-output turn its 200 ms, on a host
// clock too, where a key poll that found nothing would sleep to the next
// tick: five passes of N turns, and a full ring's 4095 turns under XOFF.
TEST_F(Serial, drainAndPausedTurnsKeepTheirLengthsOnAHostClock) {
  pc = std::make_unique<HostCadencePc>();
  setPcBackend(pc.get());
  resetDoorGlobals();
  remoteCaller(false);
  for (int turns : {2, 20}) {
    SCOPED_TRACE(turns);
    pc->setCts(false);
    sendString("stuck");
    serialPort.drainTurns = static_cast<int16_t>(turns);
    uint64_t start = pc->nowMs();
    EXPECT_EQ(drainOutput(), 1);
    uint64_t took = pc->nowMs() - start;
    EXPECT_GE(took, 5u * turns * 55);
    EXPECT_LE(took, 5u * (turns + 1) * 55);
    discardTransmitQueue();
    pc->setCts(true);
  }

  // CTS held down with the XOFF, so that the carrier's drop below leaves
  // output paused to the last turn.
  pc->setCts(false);
  pc->callerTypes("\x13");
  delayMs(10);
  ASSERT_EQ(serialPort.xoffReceived, 1);
  for (int i = 0; i < TX_MASK; ++i) sendChar('x');
  ASSERT_EQ(txFree(), 0);
  pc->carrierAt(pc->nowMs() + 5000, false);
  uint64_t start = pc->nowMs();
  sendString("z");
  uint64_t took = pc->nowMs() - start;
  EXPECT_GE(took, 4095u * 200);
  EXPECT_LE(took, 4095u * 200 + 1000);
  EXPECT_EQ(sessionEnded, 1);
}

TEST_F(Serial, writePositionAtTheLastSlotWaitsForTheDrainAndLosesNothing) {
  std::string first(4000, 'f');
  sendString(first.c_str());  // the ring's positions now stand at 4000
  pc->takeCallerBytes();
  pc->callerTypes("\x13");  // paused: the next text stays queued ...
  pc->callerTypesAt(pc->nowMs() + 2000, "!");  // ... until the caller resumes
  delayMs(10);
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('A' + i % 26);
  sendString(text.c_str());
  EXPECT_EQ(pc->takeCallerBytes(), text);
  EXPECT_GE(pc->nowMs(), 2000u);  // it waited for the resume
  EXPECT_EQ(transmitQueue.head, (4000 + 300) & TX_MASK);
}

TEST_F(Serial, drainGivesUpAfterFivePassesWhileCtsIsDown) {
  pc->setCts(false);
  sendString("stuck");
  serialPort.drainTurns = 2;
  uint64_t start = pc->nowMs();
  EXPECT_EQ(drainOutput(), 1);
  EXPECT_EQ(serialPort.ctsDown, 1);
  EXPECT_GE(pc->nowMs() - start, 5u * 2 * 55);
  pc->setCts(true);
  EXPECT_EQ(drainOutput(), 0);
  EXPECT_EQ(pc->takeCallerBytes(), "stuck");
}

TEST_F(Serial, hangUpDropsDtrForTwoSecondsThenSendsTheOffHookCommand) {
  uint64_t start = pc->nowMs();
  sendString("left over");
  pc->takeCallerBytes();
  pc->setCts(false);
  sendString("abandoned");
  hangUp();
  const auto& changes = pc->dtrChanges();
  ASSERT_GE(changes.size(), 2u);
  size_t n = changes.size();
  EXPECT_FALSE(changes[n - 2].up);
  EXPECT_TRUE(changes[n - 1].up);
  EXPECT_GE(changes[n - 2].atMs, start);
  EXPECT_EQ(changes[n - 1].atMs - changes[n - 2].atMs, 2000u);
  EXPECT_EQ(pc->takeCallerBytes(), "ATH1\r");  // the queue was emptied first
  EXPECT_GE(pc->nowMs() - changes[n - 1].atMs, 1000u);
}

TEST_F(Serial, noCarrierAtSetUpDropsDtrAndEndsTheSession) {
  pc = std::make_unique<SimPc>();
  resetDoorGlobals();
  pc->setCarrier(false);
  serialPort.comPort = 2;
  EXPECT_EQ(takeOverUart(), 0);
  EXPECT_EQ(sessionEnded, 1);
  EXPECT_EQ(remoteOff, 1);
  EXPECT_EQ(serialPort.portActive, 0);
  EXPECT_FALSE(pc->dtrUp());
}

TEST_F(Serial, comPortOutsideTheTableLeavesThePortInactive) {
  pc = std::make_unique<SimPc>();
  resetDoorGlobals();
  serialPort.comPort = 5;
  openPort(5);
  EXPECT_EQ(serialPort.portActive, 0);
  EXPECT_EQ(uartLine(), nullptr);  // no card touched
  sendString("nothing");
  pc->callerTypes("k");
  delayMs(2000);
  EXPECT_EQ(receiveCount(), 0);
  EXPECT_EQ(pc->takeCallerBytes(), "");
  EXPECT_EQ(sessionEnded, 0);
  restorePort();
}

TEST_F(Serial, restorePortGivesTheRegistersBackAsFound) {
  for (bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "remote output off" : "normal end");
    pc = std::make_unique<SimPc>();
    resetDoorGlobals();
    serialPort.comPort = 1;
    uint8_t picBefore = inb(PIC_MASK);
    InterruptHandler vectorBefore = getVector(0x0C);
    InterruptHandler timerBefore = getVector(VEC_TIMER);
    outb(0x3F8 + UART_LCR, 0x1B);  // fitted by openPort: set after it, below
    openPort(1);
    ASSERT_EQ(serialPort.portActive, 1);
    EXPECT_EQ(inb(PIC_MASK) & 0x10, 0);  // IRQ 4 open while the door runs
    EXPECT_NE(getVector(0x0C), vectorBefore);
    outb(PIC_MASK, static_cast<uint8_t>(inb(PIC_MASK) | 0x02));  // someone else's bit changes meanwhile
    uint8_t lcrFound = serialPort.savedLcr;
    if (lost) remoteOff = 1;
    restorePort();
    EXPECT_EQ(inb(PIC_MASK), static_cast<uint8_t>(picBefore | 0x02));
    EXPECT_EQ(getVector(0x0C), vectorBefore);
    EXPECT_EQ(getVector(VEC_TIMER), timerBefore);
    EXPECT_EQ(inb(0x3F8 + UART_LCR), lcrFound);
    EXPECT_EQ(inb(0x3F8 + UART_MCR), lost ? 0x09 : 0x0B);
    EXPECT_EQ(inb(0x3F8 + UART_IER), 0);
    EXPECT_EQ(inb(0x3F8 + UART_IIR) & 0xC0, 0);  // FIFO off
    EXPECT_EQ(serialPort.hooksInstalled, 0);
  }
}

// A caller who stops reading while the line stays up: the line takes
// nothing, the transmitter stays busy and CTS stays up. No wait may hold the
// door there: the tick keeps running, the session's end ends every wait, and
// the inactivity time-out comes as for a caller who is gone. A hang here is
// the fault: alarm() ends the process, and the test with it.
class StalledCaller : public Serial {
 protected:
  void SetUp() override {
    Serial::SetUp();
    installTickWatchdog();
    setInactivityLimits(2, 3);
    pc->stallCaller(true);
  }
  // The watchdog's inactivity time-out, in ms from the start of the count.
  static constexpr uint64_t TIMEOUT_MS = 3ull * 59 * 19 * 65536 * 1000 / 1193182;
};

TEST_F(StalledCaller, theWarningBeepMovesOnAndTheTimeOutComes) {
  sendString("hello");  // a short burst: the transmitter idle, its FIFO full
  ASSERT_EQ(serialPort.txBusy, 0);
  alarm(60);
  EXPECT_EQ(waitAnyKey(), 1);
  alarm(0);
  EXPECT_EQ(exitReason, KeyboardTimeout);
  EXPECT_LE(pc->nowMs(), TIMEOUT_MS + 1000);
}

TEST_F(StalledCaller, outputWaitingForRoomEndsAtTheTimeOutAsALineStalled) {
  for (bool typing : {false, true}) {
    SCOPED_TRACE(typing ? "a caller who types" : "a silent caller");
    pc = std::make_unique<SimPc>();
    resetDoorGlobals();
    remoteCaller(false);
    installTickWatchdog();
    setInactivityLimits(2, 3);
    pc->stallCaller(true);
    // Keys that cannot be echoed are no sign of anyone reading.
    if (typing)
      for (uint64_t at = 1000; at < 2 * TIMEOUT_MS; at += 5000) pc->callerTypesAt(at, "k");
    std::string title(3 * TX_QUEUE_SIZE, 'x');
    alarm(60);
    sendString(title.c_str());
    alarm(0);
    EXPECT_EQ(sessionEnded, 1);
    EXPECT_EQ(exitReason, KeyboardTimeout);
    EXPECT_LE(pc->nowMs(), TIMEOUT_MS + 5000);  // a key before output stood still counted
    // As for CTS held down: door exit abandons the output and tells the
    // sysop alone.
    EXPECT_EQ(serialPort.ctsDown, 1);
    EXPECT_EQ(remoteOff, 1);
  }
}

TEST_F(StalledCaller, theSessionsChecksEndTheWaitForRoom) {
  InputHooks hooks;
  hooks.turnCheck = [] {
    if (pcBackend().monotonicMs() >= 60000) sessionEnded = 1;  // a time limit a minute on
  };
  setInputHooks(hooks);
  std::string title(3 * TX_QUEUE_SIZE, 'x');
  alarm(60);
  sendString(title.c_str());
  alarm(0);
  EXPECT_EQ(sessionEnded, 1);
  EXPECT_LE(pc->nowMs(), 60000u + 1000);
  EXPECT_EQ(inactivityExpired, 0);
}

TEST_F(StalledCaller, theExitDrainGivesUpAfterFivePasses) {
  sendString("stuck in the ring, more than one burst of the FIFO holds");
  ASSERT_GT(txPending(), 0);
  serialPort.drainTurns = 2;
  uint64_t start = pc->nowMs();
  alarm(60);
  EXPECT_EQ(drainOutput(), 1);
  alarm(0);
  EXPECT_GE(pc->nowMs() - start, 5u * 2 * 55);
  EXPECT_LE(pc->nowMs() - start, 5u * 3 * 55);
  pc->stallCaller(false);
  EXPECT_EQ(drainOutput(), 0);
  EXPECT_EQ(pc->takeCallerBytes(), "stuck in the ring, more than one burst of the FIFO holds");
}

}  // namespace
