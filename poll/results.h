// Poll results: for a chosen form, one screen per question with the question,
// the number of responses and, for each choice, its count, its percentage and
// its text as the form writes it.
//
// The counts come from tallyAnswers (the answer files), taken under the
// form's lock; the texts come from the form. A result line reads
//   "%3d " count, "%3d %% " percent, the choice's line
// with count and percent written as 16-bit values; the total is written in
// full (32-bit). percent = count * 100 / total, truncated; 0 without records.
// At most `count` choice lines are shown, fewer when the form has fewer.
// Questions after the TALLY_ROWS-th and choices above TALLY_COLUMNS count 0.
// A question's screen is not paged: a long one scrolls before the pause.
#pragma once

// Shows the results of the form formName (such as FORM1.QQQ). With no answer
// file: "No one has answered this form yet" in the current colour and the
// pause. When the form's lock cannot be taken (the report has been shown),
// sets fileErrorStop to -1 and shows nothing more.
void showResults(const char* formName);
