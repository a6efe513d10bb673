// Form list: descriptions, sorted by name, at most nine forms, the keys that
// choose, no forms, the session ending at the prompt; the count of choices.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "door/caller_info.h"
#include "poll/forms.h"
#include "poll/settings.h"
#include "pc/files.h"
#include "tests/support/caller_pages.h"
#include "tests/support/poll_screen_fixture.h"

namespace {

class ChooseForm : public PollScreenFixture {
 protected:
  // The description is given inline, and the #intro that follows keeps the form from being a lone
  // key.
  void writeForm(const std::string& name, const std::string& description) {
    writeFile(name, "#description:" + description + "\r\n#intro\r\nHello\r\n");
  }
  // The "Form n: ..." lines of the list, in order.
  std::vector<std::string> listedLines(const std::string& page) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text ended by a newline is gathered; whatever follows the last newline is left out.
    for (size_t end; (end = page.find('\n', start)) != std::string::npos; start = end + 1)
      if (page.compare(start, 5, "Form ") == 0) lines.push_back(page.substr(start, end - start));
    return lines;
  }
  // Preset so that a test can tell when chooseForm has written no name.
  char chosen[FORM_NAME_MAX + 1] = "untouched";
};

TEST_F(ChooseForm, digitsUpToTheFormCountChooseAndOtherKeysAskAgain) {
  // Created out of name order, so key k matches found[k - 1] only if the list is sorted.
  for (const char* base : {"GAMMA", "ALPHA", "BETA"}) writeForm(std::string(base) + ".QQQ", base);
  const std::vector<std::string> found = {"ALPHA.QQQ", "BETA.QQQ", "GAMMA.QQQ"};
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    // Output left from the round before is dropped, so the pages looked at below belong to this
    // choice alone.
    pc->takeCallerBytes();
    // With three forms, 4 is out of range and "a" is no digit; both must be passed over before k
    // is taken.
    pc->typeKeys(("4a" + std::to_string(k)).c_str());
    // A choice answers -1 and fills in the file name; 0 means nothing was chosen.
    ASSERT_EQ(chooseForm(chosen), -1);
    EXPECT_EQ(std::string(chosen), found[k - 1]);
    std::string page = callerPages(pc->takeCallerBytes()).back();
    std::vector<std::string> lines = listedLines(page);
    ASSERT_EQ(lines.size(), 3u);
    // Each description is the name without its extension, so ALPHA.QQQ has to be listed as
    // "ALPHA".
    EXPECT_EQ(lines[k - 1], "Form " + std::to_string(k) + ": " + found[k - 1].substr(0, found[k - 1].find('.')));
    size_t prompts = 0;
    for (size_t at = 0; (at = page.find("Which form? (0 = none)", at)) != std::string::npos; ++at) ++prompts;
    EXPECT_EQ(prompts, 3u);  // 4 and a repeat the prompt
  }
  // The loop left GAMMA.QQQ here; without this reset the check after key 0 would prove nothing.
  std::strcpy(chosen, "untouched");
  pc->typeKeys("0");
  EXPECT_EQ(chooseForm(chosen), 0);
  EXPECT_STREQ(chosen, "untouched");
}

TEST_F(ChooseForm, formsAreSortedByNameRegardlessOfCaseAndNineAreListed) {
  // Created out of order, in mixed case; "a.QQQ" and "A.qqq" differ only in case.
  const char* names[] = {"poll.2026.qqq", "Zeta.QQQ", "beta.qqq", "A.qqq", "POLL.2025.QQQ", "delta.Qqq",
                         "a.QQQ",         "Gamma.QQQ", "eta.qqq", "Epsilon.qqq", "iota.qqq"};
  // Eleven files are written, two more than can be listed. "A.qqq" and "a.QQQ" are separate files
  // only where the file system tells case apart.
  for (const char* name : names) writeForm(name, name);
  // Names that differ only in case put the capital first. The two left out, poll.2026.qqq and
  // Zeta.QQQ, are the last in order, so the cut must come after the sort.
  const std::vector<std::string> sorted = {"A.qqq",     "a.QQQ",   "beta.qqq",      "delta.Qqq",    "Epsilon.qqq",
                                           "eta.qqq",   "Gamma.QQQ", "iota.qqq",    "POLL.2025.QQQ"};
  EXPECT_EQ(formFileNames(), sorted);
  pc->typeKeys("9");
  ASSERT_EQ(chooseForm(chosen), -1);
  EXPECT_STREQ(chosen, "POLL.2025.QQQ");
  std::vector<std::string> lines = listedLines(callerPages(pc->takeCallerBytes()).back());
  ASSERT_EQ(lines.size(), 9u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(lines[i], "Form " + std::to_string(i + 1) + ": " + sorted[i]);
}

TEST_F(ChooseForm, descriptionsAndNamesAsListed) {
  // Here the description is a block value and stands after #intro, so the key is found wherever it
  // is in the form.
  writeFile("lunch.qQq", "// any case of extension\r\n#intro\r\nHi\r\n#Description\r\nLunch poll\r\n");
  // A form with no description, or with an empty one as in the next file, is listed under its file
  // name.
  writeFile("NODESC.QQQ", "#intro\r\nHi\r\n");
  writeFile("EMPTY.QQQ", "#description\r\n#intro\r\n");
  // This name has 25 characters and is left out of the list, though its description is readable.
  writeFile("averyveryverylongname.qqq", "#description:Too long\r\n");
  writeFile("OTHER.TXT", "#description:Not a form\r\n");
  pc->typeKeys("0");
  EXPECT_EQ(chooseForm(chosen), 0);
  std::vector<std::string> lines = listedLines(callerPages(pc->takeCallerBytes()).back());
  std::set<std::string> shown;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("Form " + std::to_string(i + 1) + ": ", 0), 0u);
    // "Form n: " is 8 characters while n is a single digit, which the limit of nine forms ensures.
    shown.insert(lines[i].substr(8));
  }
  EXPECT_EQ(shown, (std::set<std::string>{"Lunch poll", "NODESC.QQQ", "EMPTY.QQQ"}));
}

TEST_F(ChooseForm, noFormsOrTheSessionEndingChooseNothing) {
  pc->typeKeys("\r");
  EXPECT_EQ(chooseForm(chosen), 0);
  EXPECT_NE(callerPages(pc->takeCallerBytes()).back().find("No Forms Were Found!"), std::string::npos);

  writeForm("FORM1.QQQ", "One");
  callerInfo.minutesLeftAtStart = 0;  // the time limit ends the session at the prompt
  // The result is the same 0 as for the key 0; sessionEnded is what tells the two apart.
  EXPECT_EQ(chooseForm(chosen), 0);
  EXPECT_EQ(sessionEnded, 1);
  EXPECT_STREQ(chosen, "untouched");
}

TEST_F(ChooseForm, countOfChoicesSkipsToTheFirstDigit) {
  // Everything before the first digit is skipped, a minus sign too, so "-4" gives 4. Reading stops
  // at the next other character ("12x3" gives 12), no digit gives 0, and a number too large is
  // held at INT16_MAX.
  const std::pair<const char*, int16_t> cases[] = {
      {"3", 3},          {" 3 choices", 3}, {"choices: 3", 3}, {"-4", 4},   {"", 0},
      {"none", 0},       {"12x3", 12},      {"007", 7},        {"99999999999", INT16_MAX}};
  for (const auto& [value, count] : cases) EXPECT_EQ(choiceCount(value), count) << value;
}

TEST_F(ChooseForm, baseNameEndsAtTheLastDot) {
  // Only the last extension goes, and what remains is cut to 19 characters:
  // "abcdefghijklmnopqrst.u" loses its last three. A name without a dot is cut the same way.
  const std::pair<const char*, const char*> cases[] = {
      {"FORM1.QQQ", "FORM1"},          {"poll.2025.qqq", "poll.2025"}, {"poll.2026.qqq", "poll.2026"},
      {"NODOT", "NODOT"},              {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrs"},
      {"abcdefghijklmnopqrst.u.qqq", "abcdefghijklmnopqrs"}};
  for (const auto& [name, expected] : cases) {
    char base[FORM_NAME_MAX + 1];
    formBaseOf(name, base);
    EXPECT_STREQ(base, expected) << name;
  }
}

}  // namespace
