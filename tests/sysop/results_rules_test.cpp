// tallykin-sysop results on forms with a closing date or a results rule: the
// sysop always sees the figures, and is told what the callers see.
#include <gtest/gtest.h>

#include "tests/sysop/sysop_fixture.h"

namespace {

class ResultsRules : public SysopFixture {
 protected:
  // The keys land between the description and the only question, so each one must bring its own CR
  // LF; an empty string gives a form with no rule at all. With one choice and one caller who takes
  // it, the figures are 1 and 100 % whatever the keys say.
  std::string form(const std::string& keys) {
    return "#description:Vote\r\n" + keys + "#question\r\nWho?\r\n#count:1\r\n#answers\r\n1) Ann\r\n";
  }
};

// The expected figures are the same in every row and only the lines and fields about the rule
// differ, so a rule that hid answers from the sysop would fail here. The rows hold while the
// program's current date is later than 2026-11-30 and no later than 2079-01-31.
TEST_F(ResultsRules, theSysopSeesEveryFormAndTheRuleItsCallersSee) {
  struct Case {
    const char* keys;
    const char* lines;  // after the callers' line
    const char* closes; // the JSON field, nullptr for null
    bool unreadable;
    const char* rule;
    std::string csvTail;  // closes, closed, results_for_callers
  };
  // 01/31/79 is read month first, with 79 taken as 2079. 2027-02-30 is no real day, and such a
  // form counts as closed while its results rule stays at the default, always. An unknown Results
  // word falls back to never, not to that default.
  const Case cases[] = {
      {"", "", nullptr, false, "always", ",no,always"},
      {"#Results:never\r\n", "Results shown to callers: never\n", nullptr, false, "never", ",no,never"},
      {"#Results:voters\r\n", "Results shown to callers: only to those who have answered\n", nullptr, false, "voters",
       ",no,voters"},
      {"#Closes:01/31/79\r\n#Results:closed\r\n",
       "Open for answers until 2079-01-31\n"
       "Results shown to callers: from the day after 2079-01-31, when the form has closed\n",
       "2079-01-31", false, "closed", "2079-01-31,no,closed"},
      {"#Closes:2026-11-30\r\n#Results:closed\r\n",
       "Closed for answers: its last day was 2026-11-30\n"
       "Results shown to callers: to everyone, since the form has closed\n",
       "2026-11-30", false, "closed", "2026-11-30,yes,closed"},
      {"#Closes:2027-02-30\r\n", "Closed for answers: its closing date cannot be read\n", nullptr, true, "always",
       "unreadable,yes,always"},
      {"#Results:sometimes\r\n",
       "Results shown to callers: never (its Results value is none of always, voters, closed, never)\n", nullptr,
       false, "never", ",no,never"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    writeFile("FORM1.QQQ", form(c.keys));
    // The date's parts are year, day, month, so {2026, 5, 3} is 2026-03-05. Both files are written
    // again on each pass, so no row sees the keys of the row before.
    writeFile("FORM1.LCK", record("ANN", {2026, 5, 3}, {1}));
    RunResult text = run({"results", "FORM1"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, std::string("FORM1.QQQ: Vote\n1 caller answered, first answer 2026-03-05, last answer "
                                    "2026-03-05\n") +
                            c.lines + "\nQuestion 1\n  Who?\n      1 100 %  ####################  1) Ann\n\n");
    RunResult json = run({"results", "FORM1", "--format", "json"});
    JsonValue doc;
    ASSERT_TRUE(parseJson(json.out, doc)) << json.out;
    const JsonValue& f = doc["forms"][0];
    // The JSON date is null both when the form has none and when it cannot be read; only
    // closing_date_unreadable tells the two apart.
    if (c.closes) {
      EXPECT_EQ(f["closes"].text, c.closes);
    } else {
      EXPECT_EQ(f["closes"].kind, JsonValue::Null);
    }
    EXPECT_EQ(f["closing_date_unreadable"].boolean, c.unreadable);
    EXPECT_EQ(f["results_for_callers"].text, c.rule);
    // The expected flag is taken from the middle CSV column: "2026-11-30,yes,closed" contains
    // ",yes," and gives true, ",no,always" gives false.
    EXPECT_EQ(f["closed"].boolean, c.csvTail.find(",yes,") != std::string::npos);
    RunResult csv = run({"results", "FORM1", "--format", "csv"});
    // Cutting after the first line end drops the header. The rest is compared whole, so an extra
    // row fails as well as a wrong one.
    EXPECT_EQ(csv.out.substr(csv.out.find('\n') + 1), "FORM1.QQQ,1,Who?,1,1) Ann,1,100," + c.csvTail + "\n");
  }
}

// A form that closed on 2026-11-30 is closed in every format, never "open
// until" a day that has passed.
TEST_F(ResultsRules, aClosedFormIsClosedInEveryFormat) {
  writeFile("FORM1.QQQ", form("#Closes:2026-11-30\r\n"));
  writeFile("FORM1.LCK", record("ANN", {2026, 5, 3}, {1}));
  for (const char* format : {"text", "ansi", "csv", "json", "html"}) {
    SCOPED_TRACE(format);
    RunResult r = run({"results", "FORM1", "--format", format});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Open for answers"), std::string::npos);
    // The sentence serves the formats meant for reading. CSV has the date and yes in neighbouring
    // columns, and JSON has two separate fields, which must both be there.
    bool closed = r.out.find("Closed for answers: its last day was 2026-11-30") != std::string::npos ||
                  r.out.find("2026-11-30,yes,") != std::string::npos ||
                  (r.out.find("\"closes\": \"2026-11-30\"") != std::string::npos &&
                   r.out.find("\"closed\": true") != std::string::npos);
    EXPECT_TRUE(closed) << r.out;
  }
}

// Questions after the ninth are asked but never kept: the tool leaves them
// out, with a line saying so, instead of showing them answered by nobody.
TEST_F(ResultsRules, questionsTheDoorDoesNotKeepAreLeftOut) {
  std::string questions;
  // Eleven questions against nine kept answers leave 11 - 9 = 2 out, numbers 10 and 11; the notice
  // in the text and the count in the JSON must agree on that.
  for (int i = 1; i <= 11; ++i) questions += "#question\r\nQ" + std::to_string(i) + "?\r\n#count:1\r\n#answers\r\n1) Yes\r\n";
  writeFile("FORM1.QQQ", "#description:Long\r\n#intro\r\nHi.\r\n" + questions);
  writeFile("FORM1.LCK", record("ANN", {2026, 5, 3}, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
  RunResult text = run({"results", "FORM1"});
  EXPECT_NE(text.out.find("Questions 10 to 11 are asked but not kept (the door keeps nine answers), and left out\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Question 9\n"), std::string::npos);
  EXPECT_EQ(text.out.find("Question 10\n"), std::string::npos);
  RunResult json = run({"results", "FORM1", "--format", "json"});
  JsonValue doc;
  ASSERT_TRUE(parseJson(json.out, doc)) << json.out;
  EXPECT_EQ(doc["forms"][0]["questions"].items.size(), 9u);
  EXPECT_EQ(doc["forms"][0]["questions_not_kept"].number, 2);
  EXPECT_EQ(run({"results", "FORM1", "--format", "csv"}).out.find("Q10?"), std::string::npos);
}

}  // namespace
