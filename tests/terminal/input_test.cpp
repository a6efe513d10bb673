// The input layer: line input, the caller's two-byte keys, local extended
// keys, and the waits ending with the session.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/caller_info.h"
#include "terminal/caller_keys.h"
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
      {"ab\x7f\x82\r", 5, "a\x82", "ab\b \b\x82"},    // DEL erases like Backspace; high bytes are letters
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

// What xterm (and the terminals built like it: GNOME's, tmux, web terminals),
// PuTTY and the Linux console send for their cursor, editing and function
// keys, in normal and application modes.
struct TerminalKey {
  const char* terminal;
  const char* key;
  const char* bytes;
};
const TerminalKey DROPPED_KEYS[] = {
    {"xterm", "up", "\x1b[A"},           {"xterm", "left (application)", "\x1bOD"},
    {"xterm", "Insert", "\x1b[2~"},      {"xterm", "Home", "\x1b[H"},
    {"xterm", "End (application)", "\x1bOF"}, {"xterm", "PgUp", "\x1b[5~"},
    {"xterm", "F1", "\x1bOP"},           {"xterm", "F5", "\x1b[15~"},
    {"xterm", "F12", "\x1b[24~"},        {"xterm", "Ctrl-left", "\x1b[1;5D"},
    {"xterm", "Shift-F3", "\x1b[1;2R"},  {"xterm", "8-bit CSI up", "\x9b" "A"},
    {"xterm", "8-bit CSI Insert", "\x9b" "2~"},
    {"PuTTY", "Home", "\x1b[1~"},        {"PuTTY", "End", "\x1b[4~"},
    {"PuTTY", "F1", "\x1b[11~"},         {"PuTTY", "F4", "\x1b[14~"},
    {"Linux console", "F1", "\x1b[[A"},  {"Linux console", "F5", "\x1b[[E"},
    {"Linux console", "Home", "\x1b[1~"}, {"Linux console", "F6", "\x1b[17~"},
};

TEST_F(Input, terminalKeySequencesNeverReachALineAsCharacters) {
  for (const TerminalKey& k : DROPPED_KEYS) {
    SCOPED_TRACE(std::string(k.terminal) + " " + k.key);
    pc->callerTypes(std::string("1") + k.bytes + "2\r");
    char buffer[16];
    readLine(buffer, 10);
    EXPECT_STREQ(buffer, "12");
    EXPECT_EQ(pc->takeCallerBytes(), "12");
  }
}

TEST_F(Input, deleteAndKeypadEnterKeepTheirMeaning) {
  struct Case {
    const char* key;
    std::string bytes;
    const char* line;
  };
  const Case cases[] = {
      {"xterm Delete", "ab\x1b[3~c\r", "ac"},
      {"Ctrl-Delete", "ab\x1b[3;5~c\r", "ac"},
      {"8-bit CSI Delete", "ab\x9b" "3~c\r", "ac"},
      {"Backspace as DEL (xterm, PuTTY, Linux console)", "ab\x7f" "c\r", "ac"},
      {"Backspace as BS", "ab\bc\r", "ac"},
      {"keypad Enter (application mode)", "ab\x1bOMcd\r", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    pc->callerTypes(c.bytes);
    char buffer[16];
    readLine(buffer, 10);
    EXPECT_STREQ(buffer, c.line);
    while (pollRemoteKey()) {
    }
  }
}

TEST_F(Input, aLoneEscStillArrivesAsEsc) {
  pc->callerTypes("\x1b");
  uint64_t start = pc->nowMs();
  EXPECT_EQ(waitAnyKey(), 27);
  EXPECT_LT(pc->nowMs() - start, 400u);  // a few ticks, not a key wait's minute
  // Esc, then a key typed separately: both arrive as they are.
  pc->callerTypes("\x1b");
  pc->callerTypesAt(pc->nowMs() + 1000, "[A");
  EXPECT_EQ(waitAnyKey(), 27);
  EXPECT_EQ(waitAnyKey(), '[');
  EXPECT_EQ(waitAnyKey(), 'A');
  // Esc Esc, and Esc followed at once by a letter (Alt in xterm): Esc, then the key.
  pc->callerTypes("\x1b\x1bx");
  EXPECT_EQ(waitAnyKey(), 27);
  EXPECT_EQ(waitAnyKey(), 27);
  EXPECT_EQ(waitAnyKey(), 'x');
  // A lone 9Bh is the CP437 cent sign a caller typed.
  pc->callerTypes("\x9b");
  EXPECT_EQ(waitAnyKey(), 0x9b);
}

TEST_F(Input, aSequenceCutShortIsDroppedAndItsCutterTaken) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* line;
  };
  const Case cases[] = {
      {"CR inside a CSI", "a\x1b[2\r", "a"},
      {"a long run of parameters", "a\x1b[" + std::string(60, '9') + "~b\r", "ab"},
      {"SS3 cut by a control", "a\x1bO\r", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc->callerTypes(c.bytes);
    char buffer[16];
    readLine(buffer, 10);
    EXPECT_STREQ(buffer, c.line);
  }
  // Half a sequence whose rest never comes is no key either.
  pc->callerTypes("\x1b[1");
  pc->callerTypesAt(pc->nowMs() + 1000, "5x\r");
  char buffer[16];
  readLine(buffer, 10);
  EXPECT_STREQ(buffer, "5x");
}

}  // namespace
