// The input layer: line input, the caller's two-byte keys, local extended
// keys, and the waits ending with the session.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/caller_info.h"
#include "terminal/input.h"
#include "pc/keyboard.h"
#include "tests/support/door_fixture.h"

namespace {

class Input : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    remoteCaller(true);
    callerInfo.minutesLeftAtStart = 60;
  }
};

TEST_F(Input, readLineEditsAndStopsAtMax) {
  struct Case {
    const char* typed;
    int16_t max;
    const char* line;
    const char* echoed;
  };
  const Case cases[] = {
      {"abc\r", 5, "abc", "abc"},
      {"abcde\r", 5, "abcde", "abcde"},                 // exactly max fits
      {"abcdef\r", 5, "abcde", "abcde\a"},              // one more rings the bell
      {"ab\bc\r", 5, "ac", "ab\b \bc"},
      {"\b\bx\r", 5, "x", "x"},                         // backspace on empty writes nothing
      {"\x7f\x82\r", 5, "\x7f\x82", "\x7f\x82"},        // DEL and high bytes are letters
      {"a\x01\x1b" "b\r", 5, "ab", "ab"},               // other controls are ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    pc->typeKeys(c.typed);
    char buffer[16];
    std::memset(buffer, 'Z', sizeof buffer);
    readLine(buffer, c.max);
    EXPECT_STREQ(buffer, c.line);
    EXPECT_EQ(pc->takeCallerBytes(), c.echoed);
  }
}

TEST_F(Input, callerNulKeysEndTheLine) {
  struct Case {
    std::string bytes;
    const char* line;
  };
  const Case cases[] = {
      {std::string("ab\0H", 4), "ab"},                         // NUL + any byte: Enter
      {std::string("ab\0\x0e", 4) + "\x48" + "cd\r", "ab"},    // NUL 0Eh waits; the next byte completes it
      {"xy\r", "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    pc->callerTypes(c.bytes);
    char buffer[16];
    readLine(buffer, 10);
    EXPECT_STREQ(buffer, c.line);
    remoteNulPending = 0;
    while (pollRemoteKey()) {
    }
  }
}

TEST_F(Input, untakenExtendedLocalKeyEndsTheLine) {
  pc->typeKeys("ok");
  pc->pressKey(BIOS_UP);
  char buffer[16];
  readLine(buffer, 10);
  EXPECT_STREQ(buffer, "ok");
  EXPECT_EQ(keySource, 0);
}

TEST_F(Input, pollKeyTellsTheSource) {
  pc->typeKeys("L");
  EXPECT_EQ(waitAnyKey(), 'L');
  EXPECT_EQ(keySource, 1);
  pc->callerTypes("R");
  EXPECT_EQ(waitAnyKey(), 'R');
  EXPECT_EQ(keySource, 2);
  pc->pressKey(functionKey(10));
  EXPECT_EQ(waitAnyKey(), 0x4400);
  EXPECT_EQ(extendedPending, 1);
}

TEST_F(Input, waitsEndWithTheSession) {
  sessionEnded = 1;
  EXPECT_EQ(waitAnyKey(), 1);
  char buffer[4];
  pc->typeKeys("abc");
  readLine(buffer, 3);
  EXPECT_STREQ(buffer, "");
}

TEST_F(Input, waitEnterIgnoresOtherKeysAndErasesItsPrompt) {
  pc->typeKeys("xy\r");
  waitEnter();
  std::string sent = pc->takeCallerBytes();
  std::string erase;
  for (int i = 0; i < 29; ++i) erase += " \x1b[2D";
  EXPECT_EQ(sent, std::string(" Press (Enter) to continue: ") + erase);
  EXPECT_FALSE(pc->keysLeft());

  callerTerminal.ansiControl = false;
  pc->typeKeys("\r");
  waitEnter();
  sent = pc->takeCallerBytes();
  EXPECT_EQ(sent.substr(28, 3), " \b\b");
  EXPECT_EQ(sent.size(), 28u + 29u * 3u);
}

TEST_F(Input, readCommandLineUpperCasesLettersOnly) {
  pc->typeKeys("john q. public-\x82\r");
  readCommandLine();
  EXPECT_STREQ(lineBuffer, "JOHN Q. PUBLIC-\x82");
  pc->typeKeys("\r");
  readCommandLine();
  EXPECT_STREQ(lineBuffer, "");
}

TEST_F(Input, lineBufferStartsWithTheNamePrompt) {
  EXPECT_STREQ(lineBuffer, "Please enter first and last name (MAX 25) -> ");
  EXPECT_EQ(std::strlen(lineBuffer), 45u);
}

TEST_F(Input, waitingForAKeyIdlesTickByTick) {
  // A wait loop asks the keyboard over and over; each empty answer must cost
  // one idle of at most a tick, never a spin.
  uint64_t start = pc->nowMs();
  pc->keyAt(start + 3000, 'k');
  EXPECT_EQ(waitAnyKey(), 'k');
  EXPECT_GE(pc->nowMs(), start + 3000);
  EXPECT_LT(pc->nowMs(), start + 3000 + 60);
}

}  // namespace
