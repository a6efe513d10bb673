// Reading a form's closing date and results rule.
#include "poll/form_rules.h"

#include <gtest/gtest.h>

#include "tests/support/door_fixture.h"

namespace {

TEST(FormRuleWords, closingDates) {
  struct Case {
    const char* text;
    bool readable;
    // The fields run year, day, month, so 2027-01-31 is written {2027, 31, 1}.
    DayStamp date;
  };
  // Two-digit years turn over between 79 and 80: 79 reads as 2079, 80 as 1980. A century year is a
  // leap year only when 400 divides it, which lets 2000 through and refuses 2100.
  const Case cases[] = {
      {"2027-01-31", true, {2027, 31, 1}},
      {"01/31/27", true, {2027, 31, 1}},
      {"  12/31/79 ", true, {2079, 31, 12}},
      {"01/01/80", true, {1980, 1, 1}},
      {"2028-02-29", true, {2028, 29, 2}},   // a leap year
      {"2000-02-29", true, {2000, 29, 2}},
      {"2027-02-29", false, {}},
      {"2100-02-29", false, {}},
      {"2027-04-31", false, {}},
      {"2027-13-01", false, {}},
      {"2027-00-10", false, {}},
      {"2027-1-31", false, {}},              // digits as written by the two forms only
      {"1/31/27", false, {}},
      {"31.01.2027", false, {}},
      {"2027-01-31 noon", false, {}},
      {"01-31-27", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DayStamp d{};
    EXPECT_EQ(parseCloseDate(c.text, d), c.readable);
    // Nothing is expected of d after a refusal, so it is compared only for readable text.
    if (c.readable) {
      EXPECT_EQ(d, c.date);
    }
  }
}

TEST(FormRuleWords, resultsRules) {
  struct Case {
    const char* text;
    bool known;
    ResultsRule rule;
  };
  // Case and surrounding blanks do not matter, but the whole word must match.
  const Case cases[] = {
      {"always", true, ResultsRule::Always}, {"VOTERS", true, ResultsRule::Voters},
      {" Closed ", true, ResultsRule::Closed}, {"never", true, ResultsRule::Never},
      {"voter", false, {}}, {"never!", false, {}}, {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResultsRule r = ResultsRule::Always;
    EXPECT_EQ(parseResultsRule(c.text, r), c.known);
    if (c.known) {
      EXPECT_EQ(r, c.rule);
    }
  }
}

class FormRulesFile : public DoorFixture {};

TEST_F(FormRulesFile, keysAnywhereInTheFormAnyCaseInlineOrBlock) {
  writeFile("F.QQQ", "#intro\r\nHi\r\n#question\r\nQ\r\n#RESULTS\r\nvoters\r\n#count:1\r\n#closes: 2027-01-31\r\n");
  FormRules r = readFormRules("F.QQQ");
  EXPECT_TRUE(r.hasCloseDate);
  EXPECT_EQ(r.closeDate, (DayStamp{2027, 31, 1}));
  EXPECT_EQ(r.results, ResultsRule::Voters);
  // The closing date itself is still open. 1 February must count as later than 31 January, so the
  // month has to weigh more than the day, although DayStamp lists the day first.
  EXPECT_FALSE(formClosed(r, DayStamp{2027, 31, 1}));
  EXPECT_TRUE(formClosed(r, DayStamp{2027, 1, 2}));
  EXPECT_TRUE(formClosed(r, DayStamp{2028, 1, 1}));
  EXPECT_FALSE(formClosed(r, DayStamp{2026, 31, 12}));

  writeFile("G.QQQ", "#description:x\r\n#Closes\r\n#Results:\r\n");  // a key with no value
  FormRules g = readFormRules("G.QQQ");
  // An empty #Closes closes the form even for a date in 1990, while an empty #Results leaves the
  // rule at Always.
  EXPECT_TRUE(g.closeUnreadable);
  EXPECT_TRUE(formClosed(g, DayStamp{1990, 1, 1}));
  EXPECT_EQ(g.results, ResultsRule::Always);

  writeFile("H.QQQ", "#description:x\r\n#Results:sometimes\r\n");
  FormRules h = readFormRules("H.QQQ");
  // Without #Closes the form is open even in 2099. An unknown results word, unlike an empty one,
  // turns the rule to Never and sets resultsUnknown.
  EXPECT_FALSE(formClosed(h, DayStamp{2099, 1, 1}));
  EXPECT_EQ(h.results, ResultsRule::Never);
  EXPECT_TRUE(h.resultsUnknown);
}

}  // namespace
