// The results exports. Each is a pure function of the gathered results (and,
// for the bulletin, the door's colours), so the same files always give the
// same bytes: no time of day, no host name, nothing of the run; only
// today's date, through whether a form has closed.
//
//   text  plain lines for a terminal, in the locale's character set
//   ansi  an 80-column bulletin in the PC character set with the door's
//         colours and block-character bars, lines ending CR LF
//   csv   one row per choice: form, question number, question, choice
//         number, choice, count, percent, and the form's closing date
//         ("unreadable" for one that is not a date), whether it is closed
//         (yes/no) and its results rule (UTF-8, a header row first)
//   json  the same as one document (UTF-8)
//   html  one page with its style inside and bars, no scripts (UTF-8)
// A question of several lines is one field in csv (its lines joined by a
// blank) and keeps its lines elsewhere.
#pragma once

#include <string>
#include <vector>

#include "poll/settings.h"
#include "sysop/results_report.h"

enum class ResultsFormat { Text, Ansi, Csv, Json, Html };

// False for a name that is none of text, ansi, csv, json, html.
bool parseResultsFormat(const std::string& name, ResultsFormat& out);
std::string formatResults(ResultsFormat format, const std::vector<FormResults>& forms, const Settings& colours);
