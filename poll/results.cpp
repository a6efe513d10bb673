// Poll results.
#include "poll/results.h"

#include <cstdint>

#include "door/caller_info.h"
#include "poll/answer_files.h"
#include "poll/form_tally.h"
#include "poll/form_file.h"
#include "poll/forms.h"
#include "poll/keyed_text_file.h"
#include "poll/session_state.h"
#include "poll/settings.h"
#include "poll/terminal_facade.h"

namespace {

// Both values are negative so that they cannot be mistaken for a count of responses.
constexpr int32_t LOCK_NOT_TAKEN = -3;
constexpr int32_t NO_ANSWER_FILE = -1;

}  // namespace

void showResults(const char* formName) {
  FormFile form(formName);
  char formBase[FORM_NAME_MAX + 1];
  formBaseOf(formName, formBase);

  // Fills the shared tallies, which readQuestionTally later combines with the form's texts,
  // question by question; the counts are therefore taken once and stay the same across all
  // screens.
  int32_t total = tallyAnswers(formBase, tallies);
  if (total == LOCK_NOT_TAKEN) {
    // Ends the loop in runSession, which then also skips grantCredit.
    fileErrorStop = -1;
    return;
  }
  if (total == NO_ANSWER_FILE) {
    terminal.clearScreen();
    terminal.print("No one has answered this form yet");
    terminal.newLine();
    terminal.pause();
    return;
  }

  int16_t questionIndex = 0;
  QuestionTally question;
  while (!sessionEnded) {
    terminal.clearScreen();
    // False ends the report. The screen has been cleared by then, so no old question stays on it.
    if (!readQuestionTally(form, questionIndex, total, tallies, question)) break;
    terminal.setColour(settings.color(ColorRole::Question));
    terminal.print("QUESTION:");
    terminal.newLine();
    terminal.newLine();
    for (const std::string& line : question.lines) {
      terminal.print(line.c_str());
      terminal.newLine();
    }
    terminal.newLine();
    terminal.setColour(settings.color(ColorRole::Answer));
    terminal.print("Total Responses: ").print(total);
    terminal.newLine();
    terminal.newLine();
    // With 7 votes and 58 percent a line starts "  7  58 % ", so the texts line up while the
    // numbers have at most three digits.
    for (const ChoiceTally& choice : question.choices) {
      // The screen's columns hold 16-bit values, as the door always wrote them.
      terminal.printFormatted("%3d ", static_cast<int16_t>(choice.votes));
      terminal.printFormatted("%3d %% ", static_cast<int16_t>(choice.percent));
      terminal.print(choice.text.c_str());
      terminal.newLine();
    }
    terminal.newLine();
    terminal.pause();
    // Held at 32767, since one more would not fit the 16-bit index.
    if (questionIndex < INT16_MAX) ++questionIndex;
  }
}
