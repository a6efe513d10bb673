// The terminal facade's chains and file sending, and the title screen that
// uses them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "door/caller_info.h"
#include "poll/terminal_facade.h"
#include "poll/title.h"
#include "tests/support/door_fixture.h"

namespace {

// Each test picks a remote caller, drives the terminal or the title screen, and compares the exact
// bytes that reached the caller. Taking those bytes also empties them, so each check covers only
// what was sent since the previous take.
class TerminalTitle : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    callerInfo.minutesLeftAtStart = 60;
  }
};

TEST_F(TerminalTitle, printChainsAndNumbers) {
  remoteCaller(false);
  terminal.print("Form ").print(static_cast<int16_t>(3)).print(": ");
  // 40000 is above the int16_t limit of 32767, so it needs the 32-bit overload.
  terminal.print(static_cast<int32_t>(40000)).print(" ").print(static_cast<int16_t>(-5));
  terminal.printFormatted("%3d |", 7);
  EXPECT_EQ(pc->takeCallerBytes(), "Form 3: 40000 -5  7 |");
  // Of these 300 characters 255 arrive and 45 are dropped.
  std::string longText(300, 'x');
  terminal.printFormatted("%s", longText.c_str());
  EXPECT_EQ(pc->takeCallerBytes().size(), 255u);  // cut, never overrun
}

TEST_F(TerminalTitle, getKeyGivesOneWhenTheSessionHasEnded) {
  sessionEnded = 1;
  EXPECT_EQ(terminal.getKey(), 1);
}

TEST_F(TerminalTitle, titleForAnsiAndPlainCallers) {
  struct Case {
    bool ansi;
    bool picture;
    const char* expected;  // what the caller receives before the prompt
  };
  // The literals are split after \x1a because the hex escape would otherwise swallow the A and F
  // of AFTER as further digits.
  const Case cases[] = {
      {true, true, "\x1b[2J\x1b[H" "ART\x1a" "AFTER"},  // sent unchanged, the 1Ah and what follows too
      {true, false, "\x1b[2J\x1b[H"},
      {false, true, "\r\n\r\n\r\n\r\nTALLYKIN V1.08\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ansi " << c.ansi << " picture " << c.picture);
    remoteCaller(c.ansi);
    // The cases share one directory, so a picture written by an earlier case must be removed.
    if (c.picture)
      writeFile("tallykin.ans", "ART\x1a" "AFTER");
    else
      std::remove("tallykin.ans");
    // The Enter is queued first because showTitle() waits for it at the prompt.
    pc->typeKeys("\r");
    showTitle();
    std::string sent = pc->takeCallerBytes();
    std::string prompt = " Press (Enter) to continue: ";
    ASSERT_NE(sent.find(prompt), std::string::npos);
    std::string before = sent.substr(0, sent.find(prompt));
    if (c.ansi)
      EXPECT_EQ(before, c.expected);
    else
      EXPECT_EQ(before.substr(0, std::string(c.expected).size()), c.expected);  // then the notice line
  }
}

TEST_F(TerminalTitle, showFileOfAMissingFileSendsNothing) {
  remoteCaller(true);
  terminal.showFile("nothing.ans");
  EXPECT_EQ(pc->takeCallerBytes(), "");
}

}  // namespace
