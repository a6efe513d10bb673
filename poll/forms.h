// Poll forms: what a form holds, the helpers the screens use to walk one, and
// the screen on which the caller picks a form.
//
// A form is a keyed text file *.qqq in the door's working directory; its
// file name without the extension is the poll's identity. Keys, any case:
//   description  one value: the title in the list of forms (read anywhere)
//   intro        block: shown before the first question
//   question     block: one question's text; the first block is question 1
//   count        one value: that question's number of answer choices
//   answers      block: that question's choices, shown as written
//   closes       one value: the last day the form is open (form_rules.h)
//   results      one value: who may see the results (form_rules.h)
// The screens read a form forward, so "intro" must come before the first
// "question", and each question's keys in the order question, count,
// answers. A form may have any number of lines and questions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KeyedTextFile;

constexpr int MAX_FORMS = 9;       // forms listed and selectable
constexpr int FORM_NAME_MAX = 19;  // characters of a form's file name
constexpr int FORM_LINE_SIZE = 256;

// The shared buffer into which lines of a form are read before being written.
extern char formLine[FORM_LINE_SIZE];

// Lists the forms of formFileNames as "Form n: " and the description, and asks
// "Which form? (0 = none) " until 0..n is pressed. A form closed today has
// " (closed)" after its description; it can still be chosen, and the
// screens it leads to say what the caller may do with it. A form without a
// description, or one that cannot be opened, is listed by its file name.
// A name longer than FORM_NAME_MAX characters, which DOS cannot make, is
// passed over. Returns -1 with the chosen file name in formName (which holds
// FORM_NAME_MAX + 1 bytes); 0 when there is no form ("No Forms Were Found!"
// and the Enter pause), the caller pressed 0, or the session ended.
int chooseForm(char formName[FORM_NAME_MAX + 1]);

// The forms to list: ordinary files matching *.qqq (any case) whose names fit
// FORM_NAME_MAX, sorted by name without regard to case, the first MAX_FORMS.
std::vector<std::string> formFileNames();
// A form's "description" value (its first), or its file name when it has none
// or cannot be opened; cut to FORM_LINE_SIZE - 1 characters.
std::string formDescription(const char* formName);

// A form's base name: its file name up to the last "." (FORM1.QQQ gives
// FORM1, poll.2025.qqq gives poll.2025), cut to FORM_NAME_MAX characters.
void formBaseOf(const char* formName, char formBase[FORM_NAME_MAX + 1]);

// A count value's number of choices: everything up to the first decimal digit
// is skipped (a minus sign too), then the digits are read; no digit gives 0.
// A number above 32767 gives 32767.
int16_t choiceCount(const char* value);
// findKey for "count" and the number of its first value; 0 when the key is
// missing or has no value.
int16_t readChoiceCount(KeyedTextFile& form);
// Writes every remaining value of the current key, each followed by a new line.
void printBlock(KeyedTextFile& form);
// findKey for "question"; when found, writes in the Question colour
// "QUESTION:", a blank line, the question's lines and a blank line. Returns
// what findKey returned (0 found, -1 no further question).
int showQuestion(KeyedTextFile& form);
