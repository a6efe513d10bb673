// Gathering a form's results.
#include "sysop/results_report.h"

#include <cstdio>

#include "poll/forms.h"
#include "poll/keyed_text_file.h"

int readFormResults(const std::string& fileName, FormResults& out, int lockTries, const std::string& answersPath) {
  out = FormResults{};
  out.fileName = fileName;
  out.answersFile = answersPath;
  out.description = formDescription(fileName.c_str());
  out.rules = readFormRules(fileName.c_str());

  char formBase[FORM_NAME_MAX + 1];
  formBaseOf(fileName.c_str(), formBase);
  int32_t counts[TALLY_ROWS][TALLY_COLUMNS] = {};
  int32_t total = answersPath.empty() ? tallyAnswersUnreported(formBase, counts, &out.span, lockTries)
                                      : tallyAnswerFile(answersPath.c_str(), counts, &out.span);
  if (total == -3) return -3;
  out.answered = total >= 0;
  out.callers = total > 0 ? total : 0;

  KeyedTextFile form(fileName.c_str());
  QuestionTally question;
  for (int16_t index = 0; readQuestionTally(form, index, out.callers, counts, question); ++index) {
    out.questions.push_back(question);
    if (index == INT16_MAX) break;
  }
  return 0;
}

std::vector<std::string> callerRuleLines(const FormRules& rules) {
  std::vector<std::string> lines;
  if (rules.hasCloseDate) lines.push_back("Open for answers until " + dateText(rules.closeDate));
  if (rules.closeUnreadable) lines.push_back("Closed for answers: its closing date cannot be read");
  if (!rules.resultsGiven) return lines;
  std::string seen = "Results shown to callers: ";
  switch (rules.results) {
    case ResultsRule::Always: seen += "always"; break;
    case ResultsRule::Voters: seen += "only to those who have answered"; break;
    case ResultsRule::Closed:
      if (rules.hasCloseDate)
        seen += "from the day after " + dateText(rules.closeDate) + ", when the form has closed";
      else if (rules.closeUnreadable)
        seen += "not until its closing date can be read";
      else
        seen += "not until the form has a closing date";
      break;
    case ResultsRule::Never:
      seen += rules.resultsUnknown ? "never (its Results value is none of always, voters, closed, never)" : "never";
      break;
  }
  lines.push_back(seen);
  return lines;
}

std::string dateText(const DayStamp& stamp) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(stamp.year),
                static_cast<unsigned>(stamp.month), static_cast<unsigned>(stamp.day));
  return text;
}
