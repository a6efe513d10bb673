// Checking the forms the way the door walks them: the form list's choice of
// nine, then each form read forward as answering reads it (#intro, then per
// question #question, #count, #answers, each found by searching on).
#include <algorithm>
#include <string>
#include <vector>

#include "poll/answer_files.h"
#include "poll/form_rules.h"
#include "poll/forms.h"
#include "sysop/check.h"
#include "pc/files.h"

namespace {

// Finds the places in each *.qqq form that the door would skip or take from the wrong question.
// checkForms is the entry: it sorts the names, reports forms that are not listed, then runs
// checkForm on each one whose name fits. checkForm reads the outline once and passes it to the
// unknown-key test, checkRules, checkFormCharset and last a Walk. The walk's position only moves
// forward, so the order of its find calls decides which #count and #answers a question gets.
// Findings collect in the caller's object; the choice counts go back as one FormShape per form.
const std::vector<std::string> FORM_KEYS = {"description", "intro", "question", "count", "answers", "Closes", "Results", "Charset"};

// The door's forward search over a form's key lines.
class Walk {
 public:
  // Keeps a reference, not a copy, so the outline must outlive the walk and stay unchanged during
  // it.
  explicit Walk(const std::vector<KeyOutline>& keys) : keys_(keys) {}
  // Index of the next key of that name, or -1 (the reader is then at the end).
  int find(const char* lower) {
    for (size_t i = at_; i < keys_.size(); ++i)
      if (keys_[i].lower == lower) {
        at_ = i + 1;
        return static_cast<int>(i);
      }
    // A failed search uses up the rest of the form: every later find fails too, even for a key
    // that was passed on the way.
    at_ = keys_.size();
    return -1;
  }
  // Index of the next key of that name after index from, or -1, not moving.
  int peek(const char* lower, int from) const {
    for (size_t i = static_cast<size_t>(from) + 1; i < keys_.size(); ++i)
      if (keys_[i].lower == lower) return static_cast<int>(i);
    return -1;
  }

 private:
  const std::vector<KeyOutline>& keys_;
  size_t at_ = 0;
};

std::string number(int64_t n) { return std::to_string(n); }

void checkRules(const std::string& name, const std::vector<KeyOutline>& keys, Findings& findings) {
  FormRules rules = readFormRules(name.c_str());
  // Line of the first key with that name, or 0 when the form has none.
  auto lineOf = [&](const char* lower) {
    for (const KeyOutline& k : keys)
      if (k.lower == lower) return k.line;
    return int32_t{0};
  };
  if (rules.closeUnreadable)
    findings.warn(name, lineOf("closes"), "#Closes names no date the door can read; the form is closed at once");
  if (rules.resultsUnknown)
    findings.warn(name, lineOf("results"), "#Results names no rule (always, voters, closed, never); results are hidden");
  // An unreadable date is left out here because it has its own warning above and already closes
  // the form.
  if (rules.results == ResultsRule::Closed && !rules.hasCloseDate && !rules.closeUnreadable)
    findings.warn(name, lineOf("results"), "#Results:closed without a #Closes date; callers never see the results");
}

// Returns one choice count per question the walk reaches. The list stays empty when the form is
// unreadable or has no #intro, but checkForms still keeps the entry.
FormShape checkForm(const std::string& name, Findings& findings) {
  FormShape shape{name, {}};
  std::vector<KeyOutline> keys;
  if (!readOutline(name.c_str(), keys)) {
    findings.error(name, 0, "cannot be read; callers see no questions");
    return shape;
  }
  for (const KeyOutline& key : keys) {
    if (key.name.empty()) continue;  // "#" lines of prose are common and harmless
    bool known = false;
    // FORM_KEYS holds mixed case because closestName's suggestion is printed from it, so each
    // entry is lowered before it is compared.
    for (const std::string& k : FORM_KEYS) known = known || lowerAscii(k) == key.lower;
    if (known) continue;
    std::string near = closestName(key.name, FORM_KEYS);
    if (!near.empty())
      findings.warn(name, key.line, "unknown key #" + key.name + " (did you mean #" + near + "?); the door ignores it");
  }
  checkRules(name, keys, findings);
  checkFormCharset(name, keys, findings);

  Walk walk(keys);
  int intro = walk.find("intro");
  if (intro < 0) {
    findings.error(name, 0, "no #intro; the door then finds no question, so callers are asked nothing");
    return shape;
  }
  for (size_t i = 0; i < static_cast<size_t>(intro); ++i)
    if (keys[i].lower == "question")
      findings.warn(name, keys[i].line,
                    "#question before #intro (line " + number(keys[intro].line) + ") is never asked");

  int asked = 0;
  for (;;) {
    int question = walk.find("question");
    if (question < 0) break;
    ++asked;
    const std::string label = "question " + number(asked);
    const int32_t line = keys[question].line;
    // Must be looked up before the search for #count moves on; it marks where this question's own
    // keys end.
    int next = walk.peek("question", question);
    int count = walk.find("count");
    int16_t choices = 0;
    if (count < 0) {
      findings.warn(name, line, label + " has no #count; it has no choices");
    } else {
      // With #question at index 1 and 2 and #count at 3, the first question takes the count at 3.
      // The walk then stands past index 2, so the second question is never asked.
      if (next >= 0 && count > next)
        findings.warn(name, line,
                      label + " has no #count of its own; the door takes the one on line " + number(keys[count].line) +
                          " and passes over the questions between");
      if (!keys[count].values.empty()) choices = choiceCount(keys[count].values.front().first.c_str());
      if (choices == 0)
        findings.warn(name, keys[count].line, label + " has no choices (#count gives 0)");
      else if (choices > 9)
        findings.warn(name, keys[count].line,
                      label + ": #count is " + number(choices) + ", but a caller answers with one key, 1 to 9");
    }
    // Without a #count the walk is already at the end, so #answers is not searched for and only
    // the missing #count is reported.
    int answers = count < 0 ? -1 : walk.find("answers");
    if (count >= 0 && answers < 0) {
      findings.warn(name, line, label + " has no #answers; callers see no choices");
    } else if (answers >= 0) {
      // Looks on from the #count, not from the question, so a question the #count search already
      // jumped is not reported twice. With #count at 2, #question at 3 and #answers at 5, the
      // answers belong to the later question.
      int nextAfterCount = walk.peek("question", count);
      if (nextAfterCount >= 0 && answers > nextAfterCount)
        findings.warn(name, keys[answers].line,
                      label + " takes the #answers of a later question; the questions between are passed over");
      size_t lines = keys[answers].values.size();
      // A count of 0 has had its warning, so the lines are compared only for a positive one, which
      // also keeps the cast to size_t sound.
      if (choices > 0 && lines < static_cast<size_t>(choices))
        findings.warn(name, keys[answers].line,
                      label + ": #count is " + number(choices) + " but #answers has " + number(lines) +
                          " lines; a caller may choose one that is shown nowhere");
      else if (choices > 0 && lines > static_cast<size_t>(choices))
        findings.warn(name, keys[answers].values[static_cast<size_t>(choices)].second,
                      label + ": #answers has " + number(lines) + " lines but #count is " + number(choices) +
                          "; lines past " + number(choices) + " cannot be chosen nor tallied");
    }
    // Equality, not greater-than, makes this warning appear once per form, at the first question
    // whose answer is not kept.
    if (asked == MAX_KEPT_ANSWERS + 1)
      findings.warn(name, line, "questions from " + label + " on are asked, but only nine answers are kept");
    // Pushed for every question asked, with 0 where no choices were found, so positions in the
    // list match the door's question numbers.
    shape.choices.push_back(choices);
    if (count < 0 || answers < 0) break;  // the reader is at the end of the form
  }
  if (asked == 0) findings.warn(name, 0, "no #question; answering it asks nothing and counts as done");
  return shape;
}

}  // namespace

std::vector<FormShape> checkForms(Findings& findings) {
  std::vector<std::string> all = dosFindFiles("*.qqq");
  // The findings come in name order, whatever order the directory keeps.
  std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
    std::string la = lowerAscii(a), lb = lowerAscii(b);
    // Names that differ only in case fall back to a plain comparison, which keeps the order fixed.
    return la != lb ? la < lb : a < b;
  });
  std::vector<std::string> listed = formFileNames();
  std::vector<std::string> passedOver;
  for (const std::string& name : all) {
    // A name that is too long gets this one warning; it is kept out of passedOver and skipped
    // again in the last loop.
    if (name.size() > static_cast<size_t>(FORM_NAME_MAX)) {
      findings.warn(name, 0, "the name is longer than " + number(FORM_NAME_MAX) + " characters; the door passes the form over");
      continue;
    }
    bool isListed = false;
    // Compared with case, so this relies on both lists spelling a name alike.
    for (const std::string& l : listed) isListed = isListed || l == name;
    if (!isListed) passedOver.push_back(name);
  }
  if (!passedOver.empty()) {
    std::string nine;
    for (const std::string& l : listed) nine += (nine.empty() ? "" : ", ") + l;
    for (const std::string& name : passedOver)
      findings.warn(name, 0, "not listed: the door lists nine forms by name, " + nine);
  }
  std::vector<FormShape> shapes;
  // Forms that are not listed are checked as well, so their mistakes show before they ever reach
  // the list.
  for (const std::string& name : all)
    if (name.size() <= static_cast<size_t>(FORM_NAME_MAX)) shapes.push_back(checkForm(name, findings));
  return shapes;
}
