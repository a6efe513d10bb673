// Form access: closing and results rules applied to the caller.
#include "poll/form_access.h"

#include "poll/answer_files.h"
#include "poll/day_stamp.h"
#include "poll/form_rules.h"
#include "poll/forms.h"
#include "poll/terminal_facade.h"

namespace {

// Reads a form's rules afresh on each call and turns them into a yes or no for the caller. Both
// checks measure the closing date against today, and a refusal goes through notice, which prints
// up to three pieces as one line and then pauses. Only the voters rule consults the answer file.
void notice(const char* first, const char* date = nullptr, const char* rest = nullptr) {
  terminal.newLine();
  terminal.newLine();
  terminal.print(first);
  if (date) terminal.print(date);
  if (rest) terminal.print(rest);
  terminal.newLine();
  terminal.pause();
}

}  // namespace

bool mayAnswerForm(const char* formName) {
  FormRules rules = readFormRules(formName);
  if (!formClosed(rules, today())) return true;
  // Tested first because closeDate is not filled from a text that could not be read.
  if (rules.closeUnreadable) {
    notice("This poll is closed.");
  } else {
    char date[11];
    formatDate(rules.closeDate, date);
    notice("This poll closed on ", date, ".");
  }
  return false;
}

int mayViewResults(const char* formName, const char* userName) {
  FormRules rules = readFormRules(formName);
  switch (rules.results) {
    case ResultsRule::Always:
      return 1;
    case ResultsRule::Voters: {
      char formBase[FORM_NAME_MAX + 1];
      formBaseOf(formName, formBase);
      int rc = hasAnswered(formBase, userName);
      // Passes on both 1 and -3; the lock failure has already been reported, so no notice follows
      // it.
      if (rc != 0) return rc;
      notice("The results of this poll are shown to those who have answered it.");
      return 0;
    }
    case ResultsRule::Closed: {
      // A date that cannot be read closes the form but keeps its results
      // hidden: the sysop meant some other day.
      if (rules.hasCloseDate && formClosed(rules, today())) return 1;
      // Here the date has not passed: with 2027-01-31 the results open on 2027-02-01.
      if (rules.hasCloseDate) {
        char date[11];
        formatDate(rules.closeDate, date);
        notice("This poll is open until ", date, "; its results will be shown after that.");
      } else if (rules.closeUnreadable) {
        notice("The results of this poll will be shown once the sysop has mended its closing date.");
      } else {
        notice("The results of this poll will be shown once the sysop has closed it.");
      }
      return 0;
    }
    case ResultsRule::Never:
      break;
  }
  // An unknown results word ends here too, as readFormRules turns it into Never.
  notice("The results of this poll are for the sysop only.");
  return 0;
}
