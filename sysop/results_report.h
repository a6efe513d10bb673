// The results of a door directory's forms, gathered for the sysop's exports
// with the door's own tally and form walk, so every figure is the one the
// results screen shows. Each answer file is read under its form's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "poll/answer_files.h"
#include "poll/form_rules.h"
#include "poll/form_tally.h"

// How long the tool waits for a form's lock: longer than a caller would, since
// nobody is kept waiting at a prompt, but bounded, since a lock left by a
// crashed node would otherwise hang a cron job for ever.
constexpr int SYSOP_LOCK_TRIES = 50;

struct FormResults {
  std::string fileName;     // as found in the directory, e.g. FORM1.QQQ
  std::string description;  // the list's title (the file name without one)
  std::string answersFile;  // the archive tallied instead of the form's answers, or ""
  bool answered = false;    // an answer file exists
  int32_t callers = 0;      // complete records in it
  TallySpan span;           // dates of the first and last answer
  FormRules rules;          // its closing date and who of the callers sees results
  bool closed = false;      // closed for answers today (formClosed)
  // The questions whose answers the door keeps (the first MAX_KEPT_ANSWERS);
  // those after them are asked but never stored, and are left out here
  // rather than shown as answered by nobody.
  std::vector<QuestionTally> questions;
  int32_t questionsNotKept = 0;
};

// Reads the results of one form of the current directory. Returns 0, or -3
// when the form's lock could not be taken. With answersPath, the answers are
// those of that file (an archive, read without a lock) instead of the form's
// own answer file.
int readFormResults(const std::string& fileName, FormResults& out, int lockTries = SYSOP_LOCK_TRIES,
                    const std::string& answersPath = "");

// What the form's rules let callers do, one line each, for a form that has
// a closing date or a results rule; none for a form without (open, results
// for everyone). `closed` is whether the form is closed today; the lines
// name the date itself. Then a line for an archive tallied instead of the
// answer file, and one for questions left out as not kept.
std::vector<std::string> callerRuleLines(const FormResults& form);

// "YYYY-MM-DD".
std::string dateText(const DayStamp& stamp);
