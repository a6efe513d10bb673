// The sysop's hot keys at the local keyboard: which kinds take which keys,
// the toggles and their PCBoard bytes, the sysop flags read back from the
// screen, the display toggle, F8, chat with a caller on the line, and the
// shell with the tick watchdog suspended around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "door/caller_info.h"
#include "door/door_exit.h"
#include "door/door_start.h"
#include "door/hot_keys.h"
#include "door/status_line.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "pc/keyboard.h"
#include "terminal/serial.h"
#include "terminal/tick_watchdog.h"
#include "tests/support/door_fixture.h"
#include "tests/support/pcboard_image.h"

namespace {

// Each test writes a drop file, starts the door from it and presses keys on the simulated
// keyboard. A press goes through pollKey, which answers 0 when a hot key took it and the key
// itself when it is left to the program. Results are then read from the local screen, from
// pcboardCopy, or from the bytes the caller received. The door keeps its state in globals, so a
// test that loops over cases calls resetDoorGlobals and builds a new simulated PC before each
// start.
constexpr uint16_t F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00, F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400;

class HotKeys : public DoorFixture {
 protected:
  // Rows count from 1 here, but the returned string is indexed from 0: row(24)[73] is the same
  // cell as attr(24, 74).
  std::string row(int r) { return pc->localRow(r - 1); }
  uint8_t attr(int r, int column) { return pc->localAttributeAt(r - 1, column - 1); }

  // An ASSERT that fails in this helper ends the helper only; the test that called it still runs
  // on.
  void startPcboard() {
    PcbImage p = PcbImage::localCaller("JOHN", "JOHN SMITH", 0, 60, "00:00");
    writeFile("PCBOARD.SYS", p.bytes);
    ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
  }
  // The first two lines decide between a caller on COM1 at 2400 and a local one on COM0 at 0.
  void startDoorSys(bool remote) {
    std::string s = remote ? "COM1:\r\n2400\r\n" : "COM0:\r\n0\r\n";
    for (const char* l : {"N", "1", "2400", "Y", "N", "N", "N", "JANE DOE", "ELSEWHERE", "", "", "", "10", "", "", "",
                          "45", "GR"})
      s += std::string(l) + "\r\n";
    while (std::count(s.begin(), s.end(), '\n') < 31) s += "\r\n";
    writeFile("DOOR.SYS", s);
    ASSERT_EQ(doorStart("DOOR.SYS", nullptr), DOOR_READY);
    if (remote) {
      ASSERT_EQ(serialPort.portActive, 1);  // the simulated line carries the caller
    }
  }
  // One key through the keyboard, as the sysop presses it.
  uint16_t press(uint16_t key) {
    pc->pressKey(key);
    return pollKey();
  }
  // The length is passed explicitly, so a zero byte in the range would be compared and not end the
  // string.
  std::string copyBytes(int offset, int n) { return std::string(reinterpret_cast<char*>(pcboardCopy.bytes + offset), n); }
};

TEST_F(HotKeys, flagAndToggleKeysAreTheDoorSysAndDoor32CallersOwnKeys) {
  for (bool door32 : {false, true}) {
    SCOPED_TRACE(door32 ? "DOOR32.SYS" : "DOOR.SYS");
    resetDoorGlobals();
    pc = std::make_unique<SimPc>();
    if (door32) {
      writeFile("door32.sys", "0\r\n0\r\n38400\r\nX\r\n4\r\nJane Doe\r\nJane\r\n110\r\n45\r\n1\r\n2\r\n");
      ASSERT_EQ(doorStart("door32.sys", nullptr), DOOR_READY);
    } else {
      startDoorSys(false);
    }
    // Both rows are kept from before the keys, to show that a key passed on to the program draws
    // nothing either.
    const std::string before24 = row(24), before25 = row(25);
    for (uint16_t key : {altKey('N'), altKey('X'), F3, F4, F7}) {
      SCOPED_TRACE(key);
      EXPECT_EQ(press(key), key);  // not taken: it reaches the program
      EXPECT_EQ(extendedPending, 1);
    }
    EXPECT_EQ(row(24), before24);
    EXPECT_EQ(row(25), before25);
    EXPECT_FALSE(callerInfo.printerOn);
  }
}

// Alt-N and Alt-X share one byte. A second press of the same key blanks it, while the other key
// replaces it.
TEST_F(HotKeys, pcboardSysopFlagIsReadBackFromTheScreen) {
  struct Case {
    std::vector<char> keys;
    char flag;
  };
  // The last case goes X, then N in its place, then N again, which leaves a blank and not the
  // earlier X.
  const Case cases[] = {
      {{'N'}, 'N'}, {{'N', 'N'}, ' '}, {{'X', 'X'}, ' '}, {{'N', 'X'}, 'X'}, {{'X', 'N', 'N'}, ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys.begin(), c.keys.end()));
    resetDoorGlobals();
    pc = std::make_unique<SimPc>();
    startPcboard();
    for (char k : c.keys) EXPECT_EQ(press(altKey(k)), 0);
    EXPECT_EQ(pcboardCopy.bytes[8], c.flag);
    EXPECT_EQ(row(24)[73], c.flag);
    // 0xF0 is the row's 0x70 with the blink bit set, so a set flag blinks and a blank one looks
    // like the rest of the row.
    EXPECT_EQ(attr(24, 74), c.flag == ' ' ? 0x70 : 0xF0);
    doorExit();
  }
}

TEST_F(HotKeys, pcboardFlagSurvivesRedrawsAndReachesTheFile) {
  startPcboard();
  press(altKey('X'));
  press(altKey('H'));  // any other key: the next redraw shows the copy's byte
  // Three presses of Alt-H go through help and communications and end on the normal page, where
  // the flag is shown.
  press(altKey('H'));
  press(altKey('H'));
  minuteFlag = 1;
  pollKey();
  EXPECT_EQ(row(24)[73], 'X');
  doorExit();
  // doorExit writes the copy back, so byte 8 of the file must hold what the screen showed.
  EXPECT_EQ(readFile("PCBOARD.SYS")[8], 'X');
}

TEST_F(HotKeys, pcboardTogglesWriteTheirBytesAndShowOnTheStatusLine) {
  struct Case {
    uint16_t key;
    int offset;
    const char* shown;
  };
  for (const Case& c : {Case{F3, 2, "(P)"}, Case{F4, 4, "(B)"}, Case{F7, 6, "(A)"}}) {
    SCOPED_TRACE(c.shown);
    resetDoorGlobals();
    pc = std::make_unique<SimPc>();
    startPcboard();
    EXPECT_EQ(press(c.key), 0);
    // The bytes are two characters wide, \"-1\" for on and \" 0\" for off, with the leading blank
    // part of the value.
    EXPECT_EQ(copyBytes(c.offset, 2), "-1");
    EXPECT_EQ(row(25).substr(18, 3), c.shown);
    press(c.key);
    EXPECT_EQ(copyBytes(c.offset, 2), " 0");
    // No bracket may be left anywhere on the row, so switching off must also erase the old mark.
    EXPECT_EQ(row(25).find('('), std::string::npos);
    doorExit();
  }
  // All three at once, in their fixed order.
  resetDoorGlobals();
  pc = std::make_unique<SimPc>();
  startPcboard();
  // The keys are pressed in the order P, B, A and shown as A, B, P, so the display does not follow
  // the order of the presses.
  press(F3);
  press(F4);
  press(F7);
  EXPECT_EQ(row(25).substr(18, 9), "(A)(B)(P)");
  doorExit();
}

TEST_F(HotKeys, f9ClearsTheScreenThenBringsItBackWithAFreshStatusLine) {
  startPcboard();
  printText("caller's text\r\n");
  const std::string status24 = row(24);
  EXPECT_EQ(press(F9), 0);
  EXPECT_FALSE(callerTerminal.displayOn);
  EXPECT_EQ(copyBytes(0, 2), " 0");
  EXPECT_EQ(pc->localScreen(), "");
  // This text is written while the display is off. It must not turn up when the display returns,
  // so it is looked for again at the end.
  printText("unseen\r\n");
  minuteFlag = 1;
  pollKey();  // the redraw is skipped, the flag still cleared
  EXPECT_EQ(minuteFlag, 0);
  EXPECT_EQ(pc->localScreen(), "");

  EXPECT_EQ(press(F9), 0);
  EXPECT_TRUE(callerTerminal.displayOn);
  EXPECT_EQ(copyBytes(0, 2), "-1");
  // The earlier caller's text is not restored: the screen starts over with this notice on row 1.
  EXPECT_EQ(row(1), "<Screen Display On>");
  EXPECT_EQ(row(24), status24);
  EXPECT_EQ(pc->localScreen().find("unseen"), std::string::npos);
  doorExit();
}

TEST_F(HotKeys, communicationsPageReadsTheLiveUart) {
  startDoorSys(true);
  // The first Alt-H shows the help page, the second the communications page.
  press(altKey('H'));
  press(altKey('H'));
  EXPECT_EQ(row(24).substr(49), " CTS: 1 DCD: 1");
  EXPECT_EQ(row(25).substr(19, 29), " Uart   : 16550A FIFO enabled");
  EXPECT_EQ(row(25).substr(49), " DSR: 1 DTR: 1");
  doorExit();
}

TEST_F(HotKeys, f8EndsTheDoorWithTheSysopsMessage) {
  startDoorSys(true);
  // Drops what the start sent, so that later checks see only output from the key onwards.
  pc->takeCallerBytes();
  EXPECT_EQ(press(F8), 0);
  EXPECT_EQ(sessionEnded, 1);
  EXPECT_EQ(exitReason, SysopReturn);
  doorExit();
  // The bytes are taken after doorExit, so the message counts whether it is sent at the key or on
  // the way out.
  EXPECT_NE(pc->takeCallerBytes().find("\r\n\aSysop has requested your return to the board..."), std::string::npos);
}

TEST_F(HotKeys, chatWithTheCallerOnBothScreens) {
  startDoorSys(true);
  pc->takeCallerBytes();
  pc->callerTypes("A\r\x1b");
  // The sysop's keys are timed to arrive while chat is running, since the call that starts chat
  // returns only when chat is over.
  pc->keyAt(pc->nowMs() + 2000, 'b');
  pc->keyAt(pc->nowMs() + 3000, 27);  // the sysop's Escape ends chat
  std::string localDuring;
  // Takes one picture of the screen, on the first idle after 2500 ms, when 'b' has been typed and
  // Escape at 3000 has not yet ended chat.
  pc->onIdle = [&](SimPc& sim) {
    if (sim.nowMs() > 2500 && localDuring.empty()) localDuring = sim.localScreen();
  };
  EXPECT_TRUE(sysopHotKey(F10));  // straight in: the caller's bytes are already on their way
  // The hook refers to localDuring, so it is removed before that string goes out of scope.
  pc->onIdle = nullptr;

  // The prompt is 49 characters with its trailing blank. On the local screen 'A' is at 49 and 'b'
  // at 52, so a search from size + 3 starts past the first two line ends and stops at the end of
  // the third row.
  const std::string prompt = "Press (ESC) to end chat mode. Sysop chat active. ";
  // Rows lose their trailing blanks.
  EXPECT_EQ(localDuring.substr(0, localDuring.find('\n', prompt.size() + 3)),
            "Press (ESC) to end chat mode. Sysop chat active.\nA\n\x1b" "b");
  std::string caller = pc->takeCallerBytes();
  // The literal is split before \"b\" because b is a hex digit and would otherwise be read as part
  // of the \\x1b escape.
  size_t at = caller.find(prompt + "\r\nA\r\n\x1b" "b");  // the caller's Escape is echoed, the sysop's is not
  ASSERT_NE(at, std::string::npos) << caller;
  // The closing text is 20 characters with its line break, so it must be the very last thing sent.
  EXPECT_EQ(caller.substr(caller.size() - 20), "\r\nSysop chat ended. ");
  EXPECT_EQ(sessionEnded, 0);
}

TEST_F(HotKeys, f8StillWorksInChat) {
  startDoorSys(true);
  pc->keyAt(pc->nowMs() + 1000, F8);
  // No Escape is queued, so this press can return only because F8 ended the chat.
  EXPECT_EQ(press(F10), 0);
  EXPECT_EQ(sessionEnded, 1);
  EXPECT_EQ(exitReason, SysopReturn);
}

TEST_F(HotKeys, shellSuspendsTheWatchdogAndTheClockGoesOn) {
  // Fixes the name of the program to be run, so that it can be compared below; it is unset again
  // for the tests that follow.
  setenv("COMSPEC", "C:\\COMMAND.COM", 1);
  startDoorSys(true);
  pc->takeCallerBytes();
  uint16_t busyDuringShell = 0;
  pc->onRunProgram = [&](SimPc& sim) {
    // The flag is read inside the hook because it is back at 0 by the time the key press returns.
    busyDuringShell = tickWatchdog.watchdogBusy;
    sim.advanceMs(3 * 60 * 1000);  // three minutes in the shell
    return true;
  };
  EXPECT_EQ(press(F5), 0);
  unsetenv("COMSPEC");
  ASSERT_EQ(pc->programsRun, std::vector<std::string>{"C:\\COMMAND.COM"});
  EXPECT_EQ(busyDuringShell, 1);
  EXPECT_EQ(tickWatchdog.watchdogBusy, 0);
  // The door starts at 10:00, so three minutes in the shell must show at once on return.
  EXPECT_EQ(row(24).substr(68, 5), "10:03");
  // The watchdog runs again: its minute flag keeps the clock going.
  pc->keyAt(pc->nowMs() + 150 * 1000, 'x');
  EXPECT_EQ(waitAnyKey(), 'x');
  // The key comes 150 seconds later, at about 10:05:30. Comparing as text works because both times
  // are zero-padded to five characters.
  EXPECT_GT(row(24).substr(68, 5), "10:04");
  std::string caller = pc->takeCallerBytes();
  EXPECT_NE(caller.find("\r\nSysop has exited to DOS, please standby ...\r\n"), std::string::npos);
  EXPECT_NE(caller.find("\r\nSysop has returned. Thanks for waiting. \r\n"), std::string::npos);
}

TEST_F(HotKeys, shellThatCannotStartIsNotReported) {
  startDoorSys(true);
  // False from the hook means the program did not start. The key still counts as taken, the caller
  // still gets the return message and the session goes on.
  pc->onRunProgram = [](SimPc&) { return false; };
  EXPECT_EQ(press(F5), 0);
  EXPECT_EQ(pc->programsRun.size(), 1u);  // the host's command processor stands in for COMSPEC
  EXPECT_NE(pc->takeCallerBytes().find("Sysop has returned. Thanks for waiting. "), std::string::npos);
  EXPECT_EQ(sessionEnded, 0);
}

}  // namespace
