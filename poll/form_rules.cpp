// Form rules: closing date and results rule.
#include "poll/form_rules.h"

#include <cstdio>

#include "poll/keyed_text_file.h"

namespace {

// The value of one key, true when the key is there (its value may be empty).
bool keyValue(KeyedTextFile& form, const char* key, char value[VALUE_BUFFER_SIZE]) {
  const char* const keys[] = {key};
  char* const values[] = {value};
  return form.readKeys(keys, values, 1, VALUE_BUFFER_SIZE) == 1;
}

const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Exactly `digits` decimal digits at p.
bool readNumber(const char*& p, int digits, int& out) {
  out = 0;
  for (int i = 0; i < digits; ++i, ++p) {
    // On failure p stays where the digits stopped, so a caller trying another format must start
    // again from the text.
    if (*p < '0' || *p > '9') return false;
    out = out * 10 + (*p - '0');
  }
  return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, since it indexes the table; parseCloseDate tests the month before it calls.
  return m == 2 && leapYear(y) ? 29 : DAYS[m - 1];
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` without the blanks around it equals `word`, any case.
bool isWord(const char* text, const char* word) {
  const char* p = skipBlanks(text);
  for (; *word; ++p, ++word)
    if (lower(*p) != *word) return false;
  return *skipBlanks(p) == '\0';
}

// One table serves both directions, word to rule and rule to word. The words must be lower case,
// because isWord lowers only the text it is given.
struct RuleWord {
  const char* word;
  ResultsRule rule;
};
const RuleWord RULE_WORDS[] = {
    {"always", ResultsRule::Always},
    {"voters", ResultsRule::Voters},
    {"closed", ResultsRule::Closed},
    {"never", ResultsRule::Never},
};

}  // namespace

bool parseCloseDate(const char* text, DayStamp& date) {
  const char* p = skipBlanks(text);
  int year = 0, month = 0, day = 0;
  // Four leading digits settle the format: "01/31/27" stops at its third character and goes to the
  // other branch, while "2027/01/31" stays here and is refused for its slash.
  if (readNumber(p, 4, year)) {
    // The tests run left to right and stop at the first mismatch, so a text that ends early fails
    // on its NUL and nothing beyond is read.
    if (*p++ != '-' || !readNumber(p, 2, month) || *p++ != '-' || !readNumber(p, 2, day)) return false;
  } else {
    p = skipBlanks(text);
    int yy = 0;
    if (!readNumber(p, 2, month) || *p++ != '/' || !readNumber(p, 2, day) || *p++ != '/' || !readNumber(p, 2, yy))
      return false;
    // Two-digit years as boards wrote them: none of them ran before 1980.
    year = yy < 80 ? 2000 + yy : 1900 + yy;
  }
  if (*skipBlanks(p) != '\0') return false;
  // The month range must be tested before daysInMonth is called. 2028-02-29 passes; 2027-02-29
  // does not, as that February has 28 days.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
  // The only write to date, so a refused text leaves the caller's stamp as it was.
  date = DayStamp{static_cast<uint16_t>(year), static_cast<uint8_t>(day), static_cast<uint8_t>(month)};
  return true;
}

bool parseResultsRule(const char* text, ResultsRule& rule) {
  for (const RuleWord& w : RULE_WORDS)
    if (isWord(text, w.word)) {
      rule = w.rule;
      return true;
    }
  return false;
}

const char* resultsRuleName(ResultsRule rule) {
  for (const RuleWord& w : RULE_WORDS)
    if (w.rule == rule) return w.word;
  return "always";
}

FormRules readFormRules(const char* formName) {
  FormRules rules;
  KeyedTextFile form(formName);
  char value[VALUE_BUFFER_SIZE];
  if (keyValue(form, "closes", value)) {
    rules.hasCloseDate = parseCloseDate(value, rules.closeDate);
    // A key that is present sets exactly one of the two flags; an empty value counts as unreadable
    // and so closes the form.
    rules.closeUnreadable = !rules.hasCloseDate;
  }
  // An empty #Results is as good as none: the default, always.
  if (keyValue(form, "results", value) && *skipBlanks(value) != '\0') {
    rules.resultsGiven = true;
    if (!parseResultsRule(value, rules.results)) {
      // A misspelt word hides the results rather than showing them to everyone; resultsUnknown
      // tells this apart from a real "never".
      rules.results = ResultsRule::Never;
      rules.resultsUnknown = true;
    }
  }
  return rules;
}

bool formClosed(const FormRules& rules, const DayStamp& day) {
  if (rules.closeUnreadable) return true;
  if (!rules.hasCloseDate) return false;
  const DayStamp& c = rules.closeDate;
  if (day.year != c.year) return day.year > c.year;
  if (day.month != c.month) return day.month > c.month;
  // Strictly later, so the closing day itself is still open: for 2027-01-31, the 31st gives false
  // and 2027-02-01 is decided by its month.
  return day.day > c.day;
}

void formatDate(const DayStamp& date, char out[11]) {
  // The remainders hold the fields to 4, 2 and 2 digits, which with two dashes and the NUL fill
  // the 11 bytes exactly.
  std::snprintf(out, 11, "%04u-%02u-%02u", static_cast<unsigned>(date.year % 10000), static_cast<unsigned>(date.month % 100),
                static_cast<unsigned>(date.day % 100));
}
