// Forms that close on a date and forms whose results callers may not see:
// whole sessions on the simulated PC, checked on the caller's screens and on
// the files left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "poll/answer_files.h"
#include "poll/session.h"
#include "pc/files.h"
#include "terminal/serial.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_sys_text.h"

namespace {

const char PLAIN_FORM[] = "#description:Lunch poll\r\n#intro\r\nAbout lunch.\r\n#question\r\nSoup?\r\n#count:2\r\n"
                          "#answers\r\n1) Yes\r\n2) No\r\n";

class FormRules : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    writeFile("tallykin.var", "#PerPoll:Y\r\n#Minutes:10\r\n#MaxDailyTimeCredit:30\r\n");
    writeFile("DOOR.SYS", janeDoeDoorSys(true));
  }

  // The visible text of everything the caller received.
  std::string shown() {
    std::string out, bytes = pc->callerBytes();
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1b') {
        while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E && bytes[i] != '[')) ++i;
        continue;
      }
      out += bytes[i];
    }
    return out;
  }

  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  // A session on a fresh simulated PC on the given day; the caller types keys.
  int session(const std::string& keys, DosDate date = {2026, 12, 22}) {
    resetDoorGlobals();
    pc = std::make_unique<SimPc>(date, DosTime{10, 0, 0});
    pc->callerTypes(keys);
    serialPort.portActive = 1;
    std::string program = "tallykin", drop = "DOOR.SYS";
    char* argv[] = {program.data(), drop.data(), nullptr};
    return tallykinMain(2, argv);
  }
};

// The caller's bytes of a whole session on a form without the new keys are
// those the door sent before forms could close or hide their results.
TEST_F(FormRules, formWithoutTheKeysShowsTheSameBytesAsBefore) {
  writeFile("FORM1.QQQ", PLAIN_FORM);
  ASSERT_EQ(session("\rA1\r1V1\r\r\rA1\r\rX"), 0);
  std::string golden = std::string(TALLYKIN_SOURCE_DIR) + "/tests/sessions/golden/plain_form_session.bin";
  if (std::getenv("TALLYKIN_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << pc->callerBytes();
  EXPECT_EQ(pc->callerBytes(), readFile(golden));
}

// A one-question form with the given extra key lines.
std::string formWith(const std::string& keys) {
  return "#description:Election\r\n" + keys + "#intro\r\nVote.\r\n#question\r\nWho?\r\n#count:2\r\n"
         "#answers\r\n1) Ann\r\n2) Bob\r\n";
}

TEST_F(FormRules, closingDateDecidesWhetherTheFormCanBeAnswered) {
  struct Case {
    const char* closes;
    bool closed;
    const char* notice;
  };
  // The session runs on 2026-12-22.
  const Case cases[] = {
      {"2026-12-21", true, "This poll closed on 2026-12-21."},  // yesterday
      {"12/21/26", true, "This poll closed on 2026-12-21."},    // as boards write dates
      {"2026-12-22", false, nullptr},                           // today: the last open day
      {"12/23/26", false, nullptr},                             // tomorrow
      {"2026-02-30", true, "This poll is closed."},             // no such day
      {"next friday", true, "This poll is closed."},
      {"", true, "This poll is closed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closes);
    for (const char* f : {"FORM1.LCK", "FORM1.SEM", "tallykin.dat"}) dosDelete(f);
    writeFile("DOOR.SYS", janeDoeDoorSys(true));
    writeFile("FORM1.QQQ", formWith(std::string("#Closes:") + c.closes + "\r\n"));
    ASSERT_EQ(session(c.closed ? "\rA1\rX" : "\rA1\r1X"), 0);
    std::string text = shown();
    EXPECT_EQ(has(text, "Form 1: Election (closed)\r\n"), c.closed);
    EXPECT_TRUE(has(text, "Form 1: Election"));
    EXPECT_EQ(has(text, "QUESTION:"), !c.closed);
    if (c.closed) {
      EXPECT_TRUE(has(text, std::string("\r\n\r\n") + c.notice + "\r\n Press (Enter) to continue: ")) << text;
      EXPECT_FALSE(fileExists("FORM1.LCK"));
      EXPECT_FALSE(fileExists("FORM1.SEM"));
      EXPECT_FALSE(has(text, "Adding "));
    } else {
      EXPECT_EQ(readFile("FORM1.LCK").size(), 70u);
      EXPECT_TRUE(has(text, "Adding 10 minutes to your time..."));
    }
  }
}

TEST_F(FormRules, closedFormTakesNoLock) {
  // Another node holds the form's lock: trying to take it would end in the
  // critical file error report.
  writeFile("FORM1.QQQ", formWith("#Closes:2026-12-01\r\n"));
  writeFile("FORM1.SEM", "X");
  ASSERT_EQ(session("\rA1\rX"), 0);
  std::string text = shown();
  EXPECT_TRUE(has(text, "This poll closed on 2026-12-01."));
  EXPECT_FALSE(has(text, "Critical File Error"));
  EXPECT_EQ(readFile("FORM1.SEM"), "X");
}

TEST_F(FormRules, resultsRuleDecidesWhoSeesTheResults) {
  struct Case {
    const char* name;
    const char* keys;       // the form's extra key lines
    DosDate day;
    bool earlierRecord;     // the caller answered on an earlier day
    const char* notice;     // nullptr: the results are shown
  };
  const DosDate open{2026, 12, 22}, after{2027, 2, 1};
  const char* const votersNotice = "The results of this poll are shown to those who have answered it.";
  const char* const sysopOnly = "The results of this poll are for the sysop only.";
  const Case cases[] = {
      {"always", "#Results:always\r\n", open, false, nullptr},
      {"voters, not answered", "#Results:Voters\r\n", open, false, votersNotice},
      {"voters, answered another day", "#Results:voters\r\n", DosDate{2026, 12, 23}, true, nullptr},
      {"closed, before the date", "#Closes:2027-01-31\r\n#Results:closed\r\n", open, false,
       "This poll is open until 2027-01-31; its results will be shown after that."},
      {"closed, on the date", "#Closes:2027-01-31\r\n#Results:closed\r\n", DosDate{2027, 1, 31}, false,
       "This poll is open until 2027-01-31; its results will be shown after that."},
      {"closed, after the date", "#Closes:2027-01-31\r\n#Results:closed\r\n", after, false, nullptr},
      {"closed, no date", "#Results:closed\r\n", after, false,
       "The results of this poll will be shown once the sysop has closed it."},
      {"closed, unreadable date", "#Closes:31.01.2027\r\n#Results:closed\r\n", after, false,
       "The results of this poll will be shown once the sysop has mended its closing date."},
      {"never", "#Results:never\r\n", after, true, sysopOnly},
      {"unknown word", "#Results:voter\r\n", open, true, sysopOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dosDelete("FORM1.LCK");
    writeFile("FORM1.QQQ", formWith(c.keys));
    int16_t answers[MAX_KEPT_ANSWERS] = {};
    findAnswers("FORM1", "SOMEONE ELSE", answers);
    answers[0] = 2;
    saveAnswers("FORM1", "SOMEONE ELSE", answers);
    if (c.earlierRecord) saveAnswers("FORM1", "JANE DOE", answers);  // dated the fixture's own day
    ASSERT_EQ(session(c.notice ? "\rV1\rX" : "\rV1\r\rX", c.day), 0);
    std::string text = shown();
    if (c.notice) {
      EXPECT_TRUE(has(text, std::string("\r\n\r\n") + c.notice + "\r\n Press (Enter) to continue: ")) << text;
      EXPECT_FALSE(has(text, "Total Responses"));
    } else {
      EXPECT_TRUE(has(text, "Total Responses: " + std::string(c.earlierRecord ? "2" : "1"))) << text;
      EXPECT_TRUE(has(text, "  0   0 % 1) Ann"));
    }
  }
}

TEST_F(FormRules, votersSeeTheResultsOnceTheyHaveAnswered) {
  writeFile("FORM1.QQQ", formWith("#Results:voters\r\n"));
  ASSERT_EQ(session("\rV1\rA1\r2V1\r\rX"), 0);
  std::string text = shown();
  size_t refused = text.find("The results of this poll are shown to those who have answered it.");
  size_t results = text.find("  1 100 % 2) Bob");
  ASSERT_NE(refused, std::string::npos);
  ASSERT_NE(results, std::string::npos) << text;
  EXPECT_LT(refused, results);
}

TEST_F(FormRules, resultsLockHeldElsewhereForTheVotersRule) {
  writeFile("FORM1.QQQ", formWith("#Results:voters\r\n"));
  writeFile("FORM1.SEM", "X");
  ASSERT_EQ(session("\rV1\r"), 0);  // the report's pause, then the session ends
  EXPECT_TRUE(has(shown(), "A Critical File Error Has Occured Involving The File [FORM1.SEM]!"));
  EXPECT_EQ(readFile("FORM1.SEM"), "X");
}

}  // namespace
