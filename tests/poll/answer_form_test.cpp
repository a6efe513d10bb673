// Answering a poll: keys that answer, quit or are refused, the answer 0,
// earlier answers, forms missing keys, more than nine questions, and the
// session ending at the prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/caller_info.h"
#include "poll/answer_form.h"
#include "poll/settings.h"
#include "tests/support/caller_pages.h"
#include "tests/support/poll_screen_fixture.h"

namespace {

// The test bodies get their setup from the base fixture. answerForm edits the answers array in
// place, so a test that calls it repeatedly must refill the array first.
class AnswerForm : public PollScreenFixture {};

// countKey goes in verbatim, so it must bring its own line end. An empty string builds a question
// with no count line at all.
std::string question(const std::string& text, const std::string& countKey, int choices) {
  std::string q = "#question\r\n" + text + "\r\n" + countKey + "#answers\r\n";
  for (int c = 1; c <= choices; ++c) q += std::to_string(c) + ") choice " + std::to_string(c) + "\r\n";
  return q;
}
// The same number serves as the count key and the number of choices listed. The intro block is 17
// bytes long, which the case without an intro relies on when it cuts the text.
std::string questions(int n, int count = 3) {
  std::string form = "#intro\r\nWelcome\r\n";
  for (int i = 1; i <= n; ++i) form += question("Q" + std::to_string(i), "#count:" + std::to_string(count) + "\r\n", count);
  return form;
}

using Answers = std::vector<int16_t>;  // the nine entries
struct AnswerCase {
  const char* name;
  std::string form;
  // Must hold exactly nine values, because it is copied whole over the answers array.
  Answers before;
  const char* keys;  // "\r" first: the pause after the introduction
  // -1 when the form was completed, including by a 0 or for want of questions; 0 when the caller
  // quit.
  int rc;
  // Compared after a quit too: answers given before Q stay in the array, so only the return value
  // tells the two endings apart.
  Answers after;
  int invalid;  // "Invalid; Re-enter" shown this often
};

// A 0 ends the form at once: editing {2, 2, 1} with keys 1 and 0 gives {1, 0, 1}, the third
// question never being asked. With count 3, the keys 4, x and Enter are each refused before 3 is
// taken, hence three messages. Cutting 18 bytes removes the intro and the # of the first question
// key; the later questions stay whole, yet none is asked. With eleven questions the last two keys
// are read but stored nowhere.
const AnswerCase kCases[] = {
    {"three answers", questions(3), {0, 0, 0, 0, 0, 0, 0, 0, 0}, "\r213", -1, {2, 1, 3, 0, 0, 0, 0, 0, 0}, 0},
    {"0 at the first question completes", questions(3), {0, 0, 0, 0, 0, 0, 0, 0, 0}, "\r0", -1,
     {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"editing: 0 erases its question and keeps the rest", questions(3), {2, 2, 1, 0, 0, 0, 0, 0, 0}, "\r10", -1,
     {1, 0, 1, 0, 0, 0, 0, 0, 0}, 0},
    {"a digit above the count is refused", questions(1), {0, 0, 0, 0, 0, 0, 0, 0, 0}, "\r4x\r3", -1,
     {3, 0, 0, 0, 0, 0, 0, 0, 0}, 3},
    {"count 0 takes only 0", questions(2, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0}, "\r10", -1, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {"count above 9 takes every digit", questions(2, 12), {0, 0, 0, 0, 0, 0, 0, 0, 0}, "\r9Q", 0,
     {9, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"Q quits", questions(3), {0, 0, 0, 0, 0, 0, 0, 0, 0}, "\r1q", 0, {1, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"no question", "#intro\r\nHi\r\n", {5, 0, 0, 0, 0, 0, 0, 0, 0}, "\r", -1, {5, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"no intro: no question is found", questions(3).substr(18), {5, 0, 0, 0, 0, 0, 0, 0, 0}, "\r", -1,
     {5, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"a question without count takes only 0 and ends the form",
     "#intro\r\nHi\r\n" + question("Q1", "", 2) + question("Q2", "", 2), {0, 0, 0, 0, 0, 0, 0, 0, 0},
     "\r10", -1, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {"eleven questions: nine kept", questions(11, 9), {0, 0, 0, 0, 0, 0, 0, 0, 0}, "\r98765432112", -1,
     {9, 8, 7, 6, 5, 4, 3, 2, 1}, 0},
    {"no form file", "", {4, 0, 0, 0, 0, 0, 0, 0, 0}, "\r", -1, {4, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
};

TEST_F(AnswerForm, keysAnswersAndTheEndOfTheForm) {
  for (const AnswerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A name no case writes, since FORM1.QQQ is still there from earlier rounds.
    std::string path = c.form.empty() ? "MISSING.QQQ" : "FORM1.QQQ";
    if (!c.form.empty()) writeFile(path, c.form);
    std::copy(c.before.begin(), c.before.end(), answers);
    // Discards output of the previous round, so the count below covers this case alone.
    pc->takeCallerBytes();
    pc->typeKeys(c.keys);
    EXPECT_EQ(answerForm(path.c_str()), c.rc);
    EXPECT_EQ(Answers(answers, answers + MAX_KEPT_ANSWERS), c.after);
    // Leftover keys would mean the form ended earlier than the case expects.
    EXPECT_FALSE(pc->keysLeft());
    std::string bytes = pc->takeCallerBytes();
    size_t invalid = 0;
    for (size_t at = 0; (at = bytes.find("Invalid; Re-enter", at)) != std::string::npos; ++at) ++invalid;
    EXPECT_EQ(invalid, static_cast<size_t>(c.invalid));
  }
}

// With count 3, the 2 inside the Insert sequence would be a valid answer if read alone, and its
// other bytes would be refused. The 8-bit literal is split in two because a hex escape would
// otherwise swallow the 2.
TEST_F(AnswerForm, aTerminalsKeySequencesAnswerNothing) {
  // Taken byte by byte, each would answer with its digit or be refused.
  const char* const keys[] = {
      "\x1b[2~",   // Insert: xterm, PuTTY, Linux console
      "\x1b[1~",   // Home: PuTTY, Linux console
      "\x1b[15~",  // F5: xterm, PuTTY
      "\x1b[[C",   // F3: Linux console
      "\x1bOR",    // F3: xterm
      "\x9b" "2~", // Insert, 8-bit CSI
      "\x1b[1;2P", // Shift-F1: xterm
  };
  writeFile("FORM1.QQQ", questions(1));
  for (const char* k : keys) {
    SCOPED_TRACE(testing::PrintToString(k));
    std::fill(answers, answers + MAX_KEPT_ANSWERS, int16_t{0});
    pc->takeCallerBytes();
    // The 3 right behind the sequence must still arrive as the answer, so skipping has to stop
    // exactly at the sequence's last byte.
    pc->callerTypes(std::string("\r") + k + "3");
    EXPECT_EQ(answerForm("FORM1.QQQ"), -1);
    EXPECT_EQ(answers[0], 3);
    EXPECT_EQ(pc->takeCallerBytes().find("Invalid; Re-enter"), std::string::npos);
  }
}

TEST_F(AnswerForm, screensShowIntroQuestionChoicesAndThePreviousAnswer) {
  writeFile("FORM1.QQQ",
            "#description:Lunch\r\n#intro\r\nAbout lunch.\r\n// not shown\r\n\r\nThanks!\r\n"
            "#question\r\nWhat do you eat?\r\n#count:2\r\n#answers\r\n1) Soup\r\n2) Bread\r\n" +
                question("Q2", "#count:1\r\n", 1));
  answers[0] = 2;
  pc->typeKeys("\r11");
  ASSERT_EQ(answerForm("FORM1.QQQ"), -1);
  std::vector<std::string> pages = callerPages(pc->takeCallerBytes());
  // Fatal on a mismatch, as the checks below index up to page 4.
  ASSERT_EQ(pages.size(), 5u);  // before, intro, two questions, the search past the last
  EXPECT_EQ(pages[1], "About lunch.\n\nThanks!");  // the pause erased itself
  EXPECT_EQ(pages[2],
            "QUESTION:\n\nWhat do you eat?\n\nSelect From:\n\n1) Soup\n2) Bread\n\n"
            "Your previous answer: 2\nYour answer (Q = quit)");
  // The second slot still held 0, which counts as no earlier answer.
  EXPECT_EQ(pages[3].find("Your previous answer"), std::string::npos);
  EXPECT_EQ(pages[4], "");
}

TEST_F(AnswerForm, tenthQuestionShowsNoPreviousAnswer) {
  writeFile("FORM1.QQQ", questions(10, 9));
  // Fills all nine slots, so a missing line for question 10 cannot be due to a 0.
  std::fill(answers, answers + MAX_KEPT_ANSWERS, 4);
  pc->typeKeys("\r1111111115");
  ASSERT_EQ(answerForm("FORM1.QQQ"), -1);
  std::vector<std::string> pages = callerPages(pc->takeCallerBytes());
  // The page before, the intro, ten questions and the final search make 13, so question n is on
  // page n + 1.
  ASSERT_EQ(pages.size(), 13u);
  EXPECT_NE(pages[10].find("Your previous answer: 4"), std::string::npos);  // question 9
  EXPECT_NE(pages[11].find("Q10"), std::string::npos);
  EXPECT_EQ(pages[11].find("Your previous answer"), std::string::npos);
}

TEST_F(AnswerForm, sessionEndingAtThePromptSavesNothing) {
  writeFile("FORM1.QQQ", questions(3));
  callerInfo.minutesLeftAtStart = 0;  // the time limit ends the session at the next minute
  // The 2 answers the first question; the wait for a key at the second then runs into the time
  // limit.
  pc->typeKeys("\r2");
  // The same result as quitting; sessionEnded tells them apart.
  EXPECT_EQ(answerForm("FORM1.QQQ"), 0);
  EXPECT_EQ(sessionEnded, 1);
  EXPECT_EQ(pc->takeCallerBytes().find("Invalid"), std::string::npos);
}

}  // namespace
