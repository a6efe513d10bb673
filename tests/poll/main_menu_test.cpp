// Main menu: the credit figure and its notice, the keys that choose, the end
// of the session during the wait; the information screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/caller_info.h"
#include "poll/main_menu.h"
#include "poll/session_state.h"
#include "poll/settings.h"
#include "terminal/output.h"
#include "tests/support/caller_pages.h"
#include "tests/support/poll_screen_fixture.h"

namespace {

class MainMenu : public PollScreenFixture {
 protected:
  // The menu as the caller saw it; the caller leaves with X.
  std::string menuScreen() {
    pc->takeCallerBytes();
    pc->typeKeys("x");
    EXPECT_EQ(mainMenu(), MenuChoice::Exit);
    std::vector<std::string> pages = callerPages(pc->takeCallerBytes());
    return pages.back();
  }
};

const char MENU_CHOICES[] =
    "Do you wish to:\n"
    "\n"
    "X) Exit back to BBS\n"
    "A) Add your opinion!\n"
    "V) View poll results.\n"
    "I) Get information about TALLYKIN\n"
    "\n"
    "Your selection:";

TEST_F(MainMenu, showsTheCreditSituationOnlyWithTimeCredit) {
  creditEarnedToday = 12;
  EXPECT_EQ(menuScreen(), std::string("Welcome to TALLY KIN! (10/28/91)\n\n\n"
                                      "Maximum daily time credits: 30\n"
                                      "Time credits earned today:  12\n\n") +
                              MENU_CHOICES);
  settings.giveTime = 0;
  EXPECT_EQ(menuScreen(), std::string("Welcome to TALLY KIN! (10/28/91)\n\n\n") + MENU_CHOICES);
}

struct FigureCase {
  int16_t answered, polls, perPoll, minutes, earned, maximum;
  int16_t figure;
};
const char NOTICE[] = "While you still may answer polls, you will receive no more time today.";

TEST_F(MainMenu, creditFigureIsCappedAndTheNoticeShownAtTheCap) {
  const FigureCase cases[] = {
      {0, 0, 0, 10, 12, 30, 12},  {1, 2, 1, 10, 0, 30, 20}, {1, 3, 1, 10, 0, 30, 30},
      {1, 5, 0, 10, 0, 30, 10},   {0, 0, 0, 10, 0, 0, 0},   {1, 1, 0, 10, 30, 20, 20},
      {0, 3, 1, 10, 5, 30, 5},  // nothing saved that earns credit: polls do not count
  };
  for (const FigureCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "polls " << c.polls << " perPoll " << c.perPoll << " earned " << c.earned
                                    << " max " << c.maximum);
    answeredThisSession = c.answered;
    pollsAnswered = c.polls;
    settings.perPoll = c.perPoll;
    settings.minutes = c.minutes;
    settings.maxDailyTimeCredit = c.maximum;
    creditEarnedToday = c.earned;
    std::string screen = menuScreen();
    EXPECT_NE(screen.find("Time credits earned today:  " + std::to_string(c.figure) + "\n"), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find(NOTICE) != std::string::npos, c.figure == c.maximum);
  }
}

TEST_F(MainMenu, lettersOfEitherCaseChooseAndOtherKeysAreIgnoredSilently) {
  struct KeyCase {
    const char* keys;
    MenuChoice choice;
  };
  const KeyCase cases[] = {{"a", MenuChoice::Answer},       {"A", MenuChoice::Answer},
                           {"q\r5v", MenuChoice::Results},  {"V", MenuChoice::Results},
                           {"i", MenuChoice::Information},  {"0I", MenuChoice::Information},
                           {"x", MenuChoice::Exit},         {"zX", MenuChoice::Exit}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.keys);
    pc->typeKeys(c.keys);
    EXPECT_EQ(mainMenu(), c.choice);
    std::string bytes = pc->takeCallerBytes();
    EXPECT_EQ(bytes.substr(bytes.size() - 16), "Your selection: ");  // nothing after the prompt
  }
}

TEST_F(MainMenu, aTerminalsCursorAndFunctionKeysChooseNothing) {
  // Each would choose by its final letter if taken byte by byte (A, D, V, I).
  const char* const keys[] = {
      "\x1b[A",    // up: xterm, PuTTY, Linux console
      "\x1bOA",    // up, xterm in application mode
      "\x1b[1;5A", // Ctrl-up, xterm
      "\x9b" "A",  // up, 8-bit CSI
      "\x1b[[A",   // F1, Linux console
      "\x1b[[D",   // F4, Linux console
      "\x1b[2~",   // Insert
  };
  for (const char* k : keys) {
    SCOPED_TRACE(testing::PrintToString(k));
    pc->callerTypes(std::string(k) + "x");
    EXPECT_EQ(mainMenu(), MenuChoice::Exit);
  }
}

TEST_F(MainMenu, sessionEndingDuringTheWaitAnswersExit) {
  callerInfo.minutesLeftAtStart = 0;  // the time limit ends the session at the next minute
  EXPECT_EQ(mainMenu(), MenuChoice::Exit);
  EXPECT_EQ(sessionEnded, 1);
}

TEST_F(MainMenu, menuUsesTheIntroColourAndInformationWhite) {
  remoteCaller(true);
  settings.colors[static_cast<int>(ColorRole::Intro)] = 9;
  pc->typeKeys("x");
  mainMenu();
  EXPECT_EQ(pc->takeCallerBytes().rfind(std::string("\x1b[2J\x1b[H") + COLOUR_SEQUENCES[9], 0), 0u);
  pc->typeKeys("\r");
  showInformation();
  EXPECT_EQ(pc->takeCallerBytes().rfind(std::string("\x1b[2J\x1b[H") + COLOUR_SEQUENCES[15], 0), 0u);
}

TEST_F(MainMenu, informationStatesTheFactsInTwoIndentedParagraphs) {
  pc->typeKeys("\r");
  showInformation();
  std::vector<std::string> pages = callerPages(pc->takeCallerBytes());
  ASSERT_EQ(pages.size(), 3u);  // cleared, the text, cleared again after the pause
  EXPECT_EQ(pages[2], "");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = pages[1].find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(pages[1].substr(start, end - start));
  lines.push_back(pages[1].substr(start));
  ASSERT_EQ(lines.size(), 10u);  // blank, 5 lines, blank, 3 lines (the pause erases itself)
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[6], "");
  for (int i : {1, 7}) EXPECT_EQ(lines[i].rfind("    ", 0), 0u) << lines[i];
  for (int i : {2, 3, 4, 5, 8, 9}) {
    EXPECT_EQ(lines[i].rfind("  ", 0), 0u) << lines[i];
    EXPECT_NE(lines[i][2], ' ') << lines[i];
  }
  std::string first, second;
  for (int i = 1; i <= 5; ++i) first += lines[i] + " ";
  for (int i = 7; i <= 9; ++i) second += lines[i] + " ";
  for (const char* fact : {"PCBoard", "12.0", "14.x", "GAP", "DOOR.SYS", "DORINFOx.DEF", "GENERIC.SYS", "time"})
    EXPECT_NE(first.find(fact), std::string::npos) << fact;
  EXPECT_NE(second.find("sysop"), std::string::npos);
}

}  // namespace
