// Gathering a form's results.
#include "sysop/results_report.h"

#include <cstdio>

#include "poll/form_file.h"
#include "poll/forms.h"
#include "poll/keyed_text_file.h"

int readFormResults(const std::string& fileName, FormResults& out, int lockTries, const std::string& answersPath) {
  // Clears whatever an earlier call left, so a reused object does not collect questions twice.
  // fileName and answersPath must therefore not refer to strings inside out.
  out = FormResults{};
  out.fileName = fileName;
  out.answersFile = answersPath;
  out.description = formDescription(fileName.c_str());
  out.rules = readFormRules(fileName.c_str());
  out.closed = formClosed(out.rules, today());

  char formBase[FORM_NAME_MAX + 1];
  formBaseOf(fileName.c_str(), formBase);
  int32_t counts[TALLY_ROWS][TALLY_COLUMNS] = {};
  // Only the form's own answers are read with lockTries; an archive ignores it. Both calls fill
  // counts and the span, and return the number of callers or a negative code.
  int32_t total = answersPath.empty() ? tallyAnswersUnreported(formBase, counts, &out.span, lockTries)
                                      : tallyAnswerFile(answersPath.c_str(), counts, &out.span);
  // Only -3 ends the call, with the questions not yet read. Any other negative total counts as no
  // answers: answered stays false and callers 0.
  if (total == -3) return -3;
  out.answered = total >= 0;
  out.callers = total > 0 ? total : 0;

  FormFile form(fileName.c_str());
  QuestionTally question;
  // The walk needs the tally done first, since each question is worked out from counts and
  // out.callers. It goes on past the kept questions merely to count the rest.
  for (int16_t index = 0; readQuestionTally(form, index, out.callers, counts, question); ++index) {
    if (index < MAX_KEPT_ANSWERS)
      out.questions.push_back(question);
    else
      ++out.questionsNotKept;
    // Leaves before ++index could go past the largest int16_t value.
    if (index == INT16_MAX) break;
  }
  return 0;
}

namespace {

std::vector<std::string> ruleLines(const FormRules& rules, bool closed) {
  std::vector<std::string> lines;
  if (rules.hasCloseDate)
    lines.push_back(closed ? "Closed for answers: its last day was " + dateText(rules.closeDate)
                           : "Open for answers until " + dateText(rules.closeDate));
  if (rules.closeUnreadable) lines.push_back("Closed for answers: its closing date cannot be read");
  // A rule the form does not state is not announced, although rules.results holds a value all the
  // same.
  if (!rules.resultsGiven) return lines;
  std::string seen = "Results shown to callers: ";
  switch (rules.results) {
    case ResultsRule::Always: seen += "always"; break;
    case ResultsRule::Voters: seen += "only to those who have answered"; break;
    case ResultsRule::Closed:
      // The order matters: only once a valid date is ruled out does an unreadable one get its own
      // wording, and the last case is a form with no date.
      if (rules.hasCloseDate && closed)
        seen += "to everyone, since the form has closed";
      else if (rules.hasCloseDate)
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

}  // namespace

std::vector<std::string> callerRuleLines(const FormResults& form) {
  std::vector<std::string> lines = ruleLines(form.rules, form.closed);
  if (!form.answersFile.empty()) lines.push_back("Answers of the archive " + form.answersFile);
  if (form.questionsNotKept > 0) {
    // With nine answers kept and two questions beyond them, this gives "Questions 10 to 11 are";
    // with one, first equals last and the singular is used.
    int32_t first = MAX_KEPT_ANSWERS + 1, last = MAX_KEPT_ANSWERS + form.questionsNotKept;
    lines.push_back((first == last ? "Question " + std::to_string(first) + " is"
                                   : "Questions " + std::to_string(first) + " to " + std::to_string(last) + " are") +
                    " asked but not kept (the door keeps nine answers), and left out");
  }
  return lines;
}

std::string dateText(const DayStamp& stamp) {
  char text[16];
  // Zero padding gives ten characters for years up to 9999, 2024-03-05 and not 2024-3-5, so the
  // texts sort as the dates do.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(stamp.year),
                static_cast<unsigned>(stamp.month), static_cast<unsigned>(stamp.day));
  return text;
}
