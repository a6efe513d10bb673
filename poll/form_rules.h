// The sysop's rules for a form beyond its questions: the last day on which it
// can be answered, and who may see its results. Both are keys of the form,
// read from anywhere in it like its description, without regard to case:
//   #Closes:2027-01-31   or  #Closes:01/31/27   the form's last open day
//   #Results:always | voters | closed | never    who sees the results
// A form without them is open for ever and shows its results to everyone, as
// forms always did.
//
// Closing: from the day after the date, the form can no longer be answered or
// edited. A #Closes whose value is not a date the door can read (an empty
// value too) closes the form at once: a typing error must never leave an
// election silently open.
//
// Results, for callers (the sysop's tool always shows them):
//   always  everyone, at any time (the default)
//   voters  a caller who has answered this form on any day
//   closed  everyone, once the form has closed on its date; a form with no
//           date, or one whose date cannot be read, keeps them hidden
//   never   nobody
// A #Results word the door does not know hides the results like never, for
// the same reason a bad date closes the form.
#pragma once

#include <cstdint>

#include "poll/day_stamp.h"

enum class ResultsRule : int16_t { Always, Voters, Closed, Never };

struct FormRules {
  bool hasCloseDate = false;    // #Closes names a date
  bool closeUnreadable = false; // #Closes is there but names no date
  DayStamp closeDate{};         // the last day the form is open
  ResultsRule results = ResultsRule::Always;
  bool resultsGiven = false;    // #Results has a value
  bool resultsUnknown = false;  // #Results names no rule (taken as never)
};

// The rules of the form file formName; a form that cannot be opened has
// the defaults (its screens say so themselves).
FormRules readFormRules(const char* formName);

// "YYYY-MM-DD" or "MM/DD/YY" (years 00-79 are 2000-2079, 80-99 the 1900s),
// blanks around it allowed; false unless it names a real calendar day.
bool parseCloseDate(const char* text, DayStamp& date);
// "always", "voters", "closed", "never", any case, blanks around allowed.
bool parseResultsRule(const char* text, ResultsRule& rule);
// The rule's own word, as the sysop writes it.
const char* resultsRuleName(ResultsRule rule);

// Closed on `day`: the date has passed, or it cannot be read.
bool formClosed(const FormRules& rules, const DayStamp& day);
// "2027-01-31", into at least 11 bytes.
void formatDate(const DayStamp& date, char out[11]);
