// The tick watchdog on the virtual clock: carrier samples, the inactivity
// beep and time-out, the minute flag, suspension.
#include <gtest/gtest.h>

#include <algorithm>

#include "terminal/session_flags.h"
#include "pc/clock.h"
#include "pc/pc.h"
#include "pc/video.h"
#include "terminal/port.h"
#include "terminal/serial.h"
#include "terminal/tick_watchdog.h"
#include "tests/support/door_fixture.h"

namespace {

constexpr uint64_t TICK_MS = 55;           // a little above 54.9, so a delay of n ticks covers them
constexpr uint64_t WATCHDOG_MINUTE_MS = 61600;  // 1121 ticks

class Watchdog : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    remoteCaller(false);
    pc->takeCallerBytes();
    installTickWatchdog();
  }
  void TearDown() override {
    removeTickWatchdog();
    DoorFixture::TearDown();
  }
};

TEST_F(Watchdog, nineScatteredCarrierMissesAreHarmlessTheTenthEndsTheSession) {
  for (int miss = 1; miss <= 10; ++miss) {
    SCOPED_TRACE(miss);
    pc->setCarrier(false);
    uint16_t before = tickWatchdog.noCarrierSamples;
    while (tickWatchdog.noCarrierSamples == before) delayMs(TICK_MS);
    pc->setCarrier(true);
    delayMs(2000);  // several samples with the carrier back
    EXPECT_EQ(tickWatchdog.noCarrierSamples, miss);
    EXPECT_EQ(sessionEnded, miss == 10 ? 1 : 0);
  }
  EXPECT_EQ(exitReason, CarrierLost);
  EXPECT_EQ(remoteOff, 1);
}

// The host's word that the caller is gone (SIGHUP, SIGTERM) ends the session
// as a lost line at the next tick, with no modem hang-up sequence to follow.
TEST_F(Watchdog, hostHangUpEndsTheSessionAtTheNextTick) {
  hangUpOnCarrierLoss = 1;
  delayMs(10 * TICK_MS);
  EXPECT_EQ(sessionEnded, 0);
  pc->signalHangUp();
  const uint64_t at = pc->monotonicMs();
  while (!sessionEnded) delayMs(1);
  EXPECT_LE(pc->monotonicMs() - at, TICK_MS);
  EXPECT_EQ(exitReason, CarrierLost);
  EXPECT_EQ(remoteOff, 1);
  EXPECT_EQ(hangUpOnCarrierLoss, 0);
}

TEST_F(Watchdog, inactivityBeepsAtTheWarningMinuteAndEndsAtTheTimeOut) {
  struct Case {
    uint8_t warn, timeout;
    int callerBells;  // the time-out's bell is heard only locally
    int localBells;
  };
  const Case cases[] = {{2, 3, 1, 2}, {3, 3, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.warn));
    removeTickWatchdog();
    resetTickWatchdog();
    installTickWatchdog();
    sessionEnded = 0;
    inactivityExpired = 0;
    exitReason = Normal;
    pc->takeCallerBytes();
    uint32_t bellsBefore = videoGrid.bells;
    setInactivityLimits(c.warn, c.timeout);
    uint64_t start = pc->nowMs();
    while (!sessionEnded) delayMs(1000);
    uint64_t took = pc->nowMs() - start;
    EXPECT_GE(took, c.timeout * WATCHDOG_MINUTE_MS - 1000);
    EXPECT_LE(took, c.timeout * WATCHDOG_MINUTE_MS + 1000);
    EXPECT_EQ(exitReason, KeyboardTimeout);
    EXPECT_EQ(inactivityExpired, 1);
    std::string bytes = pc->takeCallerBytes();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\a'), c.callerBells);
    EXPECT_EQ(static_cast<int>(videoGrid.bells - bellsBefore), c.localBells);
  }
}

TEST_F(Watchdog, aCallersByteRestartsTheIdleCount) {
  setInactivityLimits(2, 3);
  pc->callerTypesAt(100000, "k");  // past the warning, before the time-out
  while (!sessionEnded) delayMs(1000);
  EXPECT_GE(pc->nowMs(), 100000 + 3 * WATCHDOG_MINUTE_MS - 1000);
}

TEST_F(Watchdog, minuteFlagEvery1121TicksUntilRemoteOutputStops) {
  minuteFlag = 0;
  delayMs(WATCHDOG_MINUTE_MS - 200);
  EXPECT_EQ(minuteFlag, 0);
  delayMs(400);
  EXPECT_EQ(minuteFlag, 1);
  minuteFlag = 0;
  remoteOff = 1;  // after a carrier loss nothing more is counted
  uint32_t bells = videoGrid.bells;
  delayMs(5 * WATCHDOG_MINUTE_MS);
  EXPECT_EQ(minuteFlag, 0);
  EXPECT_EQ(videoGrid.bells, bells);
  EXPECT_EQ(sessionEnded, 0);
}

TEST_F(Watchdog, busyFlagSuspendsEverythingWhileItIsSet) {
  tickWatchdog.watchdogBusy = 1;  // the sysop's shell is running
  pc->setCarrier(false);
  delayMs(4 * WATCHDOG_MINUTE_MS);
  EXPECT_EQ(tickWatchdog.noCarrierSamples, 0);
  EXPECT_EQ(sessionEnded, 0);
  tickWatchdog.watchdogBusy = 0;
  delayMs(6000);
  EXPECT_EQ(sessionEnded, 1);
  EXPECT_EQ(exitReason, CarrierLost);
}

TEST_F(Watchdog, localSessionTimesOutButNeverSamplesTheCarrier) {
  removeTickWatchdog();
  pc = std::make_unique<SimPc>();
  resetDoorGlobals();
  localCaller(false);
  pc->setCarrier(false);
  pc->signalHangUp();  // a local session takes it as Ctrl-Break elsewhere, never as a lost line
  setInactivityLimits(2, 3);
  openPort(0);
  while (!sessionEnded) delayMs(1000);
  EXPECT_EQ(exitReason, KeyboardTimeout);
  EXPECT_EQ(tickWatchdog.noCarrierSamples, 0);
  restorePort();
  installTickWatchdog();  // TearDown removes it
}

}  // namespace
