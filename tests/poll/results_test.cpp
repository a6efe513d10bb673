// Poll results: counts and truncated percentages per choice, the lines a
// question's count allows, no answer file, an empty one, a lock held
// elsewhere, and totals beyond 16 bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/caller_info.h"
#include "poll/answer_files.h"
#include "poll/results.h"
#include "poll/session_state.h"
#include "poll/settings.h"
#include "tests/support/answer_record_bytes.h"
#include "tests/support/caller_pages.h"
#include "tests/support/poll_screen_fixture.h"

namespace {

class Results : public PollScreenFixture {
 protected:
  // Each record another caller's.
  std::string record(std::initializer_list<int16_t> values) {
    return answerRecordBytes(("CALLER " + std::to_string(++callers)).c_str(), {2026, 1, 1}, values);
  }
  int callers = 0;
  // The caller's screens of one showResults, the keys being the pauses.
  std::vector<std::string> show(const char* keys) {
    pc->takeCallerBytes();
    pc->typeKeys(keys);
    showResults("FORM1.QQQ");
    EXPECT_FALSE(pc->keysLeft());
    return callerPages(pc->takeCallerBytes());
  }
};

const char FORM[] =
    "#description:Lunch\r\n#intro\r\nAbout lunch.\r\n"
    "#question\r\nSoup today?\r\n#count:3\r\n#answers\r\n1) Yes\r\n2) No\r\n// a comment\r\n3) Maybe\r\n"
    "#question\r\nBread?\r\n#count:2\r\n#answers\r\n1) White\r\n2) Brown\r\n3) Never shown\r\n"
    "#question\r\nFruit?\r\n#count:4 choices\r\n#answers\r\n1) Apple\r\n2) Pear\r\n3) Plum\r\n";

TEST_F(Results, eachQuestionShowsCountsAndTruncatedPercentages) {
  writeFile("FORM1.QQQ", FORM);
  writeFile("FORM1.LCK", record({1, 2, 3}) + record({1, 1}) + record({2, 2, 3}));
  std::vector<std::string> pages = show("\r\r\r");
  ASSERT_EQ(pages.size(), 5u);  // before, three questions, the search past the last
  EXPECT_EQ(pages[1],
            "QUESTION:\n\nSoup today?\n\nTotal Responses: 3\n\n"
            "  2  66 % 1) Yes\n"
            "  1  33 % 2) No\n"
            "  0   0 % 3) Maybe");
  EXPECT_EQ(pages[2],
            "QUESTION:\n\nBread?\n\nTotal Responses: 3\n\n"
            "  1  33 % 1) White\n"
            "  2  66 % 2) Brown");
  EXPECT_EQ(pages[3],
            "QUESTION:\n\nFruit?\n\nTotal Responses: 3\n\n"
            "  0   0 % 1) Apple\n"
            "  0   0 % 2) Pear\n"
            "  2  66 % 3) Plum");
  EXPECT_EQ(pages[4], "");
}

TEST_F(Results, noAnswerFileAndAnEmptyOne) {
  writeFile("FORM1.QQQ", FORM);
  std::vector<std::string> pages = show("\r");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1], "No one has answered this form yet");

  writeFile("FORM1.LCK", std::string(69, '\0'));  // no complete record
  pages = show("\r\r\r");
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_NE(pages[1].find("Total Responses: 0\n\n  0   0 % 1) Yes\n  0   0 % 2) No\n  0   0 % 3) Maybe"),
            std::string::npos)
      << pages[1];
}

TEST_F(Results, lockHeldElsewhereStopsTheSessionLoop) {
  writeFile("FORM1.QQQ", FORM);
  writeFile("FORM1.LCK", record({1}));
  writeFile("FORM1.SEM", "X");
  std::vector<std::string> pages = show("\r");  // the pause of the error report
  EXPECT_EQ(fileErrorStop, -1);
  std::string all;
  for (const std::string& p : pages) all += p;
  EXPECT_NE(all.find("[FORM1.SEM]!"), std::string::npos);
  EXPECT_EQ(all.find("QUESTION:"), std::string::npos);
}

TEST_F(Results, totalsBeyondSixteenBitsAreWrittenInFull) {
  writeFile("FORM1.QQQ", "#intro\r\n#question\r\nBig?\r\n#count:2\r\n#answers\r\n1) Yes\r\n2) No\r\n");
  std::string records;
  for (int i = 0; i < 40000; ++i) records += record({1});
  for (int i = 0; i < 10000; ++i) records += record({2});
  writeFile("FORM1.LCK", records);
  std::vector<std::string> pages = show("\r");
  ASSERT_EQ(pages.size(), 3u);
  // 40000 as a 16-bit value is -25536.
  EXPECT_EQ(pages[1], "QUESTION:\n\nBig?\n\nTotal Responses: 50000\n\n-25536  80 % 1) Yes\n10000  20 % 2) No");
}

TEST_F(Results, sessionEndingAtAPauseEndsTheScreens) {
  writeFile("FORM1.QQQ", FORM);
  writeFile("FORM1.LCK", record({1}));
  callerInfo.minutesLeftAtStart = 0;  // the time limit ends the session at the first pause
  std::vector<std::string> pages = show("");
  EXPECT_EQ(sessionEnded, 1);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[1].find("Soup today?"), std::string::npos);
  EXPECT_EQ(pages[1].find("Bread?"), std::string::npos);  // no further question is shown
}

}  // namespace
