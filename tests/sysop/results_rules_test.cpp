// tallykin-sysop results on forms with a closing date or a results rule: the
// sysop always sees the figures, and is told what the callers see.
#include <gtest/gtest.h>

#include "tests/sysop/sysop_fixture.h"

namespace {

class ResultsRules : public SysopFixture {
 protected:
  std::string form(const std::string& keys) {
    return "#description:Vote\r\n" + keys + "#question\r\nWho?\r\n#count:1\r\n#answers\r\n1) Ann\r\n";
  }
};

TEST_F(ResultsRules, theSysopSeesEveryFormAndTheRuleItsCallersSee) {
  struct Case {
    const char* keys;
    const char* lines;  // after the callers' line
    const char* closes; // the JSON field, nullptr for null
    bool unreadable;
    const char* rule;
  };
  const Case cases[] = {
      {"", "", nullptr, false, "always"},
      {"#Results:never\r\n", "Results shown to callers: never\n", nullptr, false, "never"},
      {"#Results:voters\r\n", "Results shown to callers: only to those who have answered\n", nullptr, false, "voters"},
      {"#Closes:01/31/27\r\n#Results:closed\r\n",
       "Open for answers until 2027-01-31\n"
       "Results shown to callers: from the day after 2027-01-31, when the form has closed\n",
       "2027-01-31", false, "closed"},
      {"#Closes:2027-02-30\r\n", "Closed for answers: its closing date cannot be read\n", nullptr, true, "always"},
      {"#Results:sometimes\r\n",
       "Results shown to callers: never (its Results value is none of always, voters, closed, never)\n", nullptr,
       false, "never"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    writeFile("FORM1.QQQ", form(c.keys));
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
    if (c.closes) {
      EXPECT_EQ(f["closes"].text, c.closes);
    } else {
      EXPECT_EQ(f["closes"].kind, JsonValue::Null);
    }
    EXPECT_EQ(f["closing_date_unreadable"].boolean, c.unreadable);
    EXPECT_EQ(f["results_for_callers"].text, c.rule);
  }
}

}  // namespace
