// Poll results.
#include "poll/results.h"

#include <cstdint>

#include "door/caller_info.h"
#include "poll/answer_files.h"
#include "poll/forms.h"
#include "poll/keyed_text_file.h"
#include "poll/session_state.h"
#include "poll/settings.h"
#include "poll/terminal_facade.h"

namespace {

constexpr int32_t LOCK_NOT_TAKEN = -3;
constexpr int32_t NO_ANSWER_FILE = -1;

// Records for this question's choice, 0 outside the tally.
int32_t tallyOf(int16_t questionIndex, int16_t choice) {
  if (questionIndex < 0 || questionIndex >= TALLY_ROWS || choice < 1 || choice > TALLY_COLUMNS) return 0;
  return tallies[questionIndex][choice - 1];
}

}  // namespace

void showResults(const char* formName) {
  KeyedTextFile form(formName);
  char formBase[FORM_NAME_MAX + 1];
  formBaseOf(formName, formBase);

  int32_t total = tallyAnswers(formBase, tallies);
  if (total == LOCK_NOT_TAKEN) {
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
  while (!sessionEnded) {
    terminal.clearScreen();
    if (showQuestion(form) != 0) break;
    int16_t count = readChoiceCount(form);
    terminal.setColour(settings.color(ColorRole::Answer));
    terminal.print("Total Responses: ").print(total);
    terminal.newLine();
    terminal.newLine();

    if (form.findKey("answers") == 0) {
      for (int16_t choice = 1; choice <= count && form.readValue(formLine, sizeof formLine) == 0; ++choice) {
        int32_t votes = tallyOf(questionIndex, choice);
        // The product is taken in 64 bits: a count above 21 million would
        // overflow 32, and the quotient of votes not above total fits anyway.
        int32_t percent = total > 0 ? static_cast<int32_t>(int64_t{votes} * 100 / total) : 0;
        terminal.printFormatted("%3d ", static_cast<int16_t>(votes));
        terminal.printFormatted("%3d %% ", static_cast<int16_t>(percent));
        terminal.print(formLine);
        terminal.newLine();
        if (choice == INT16_MAX) break;
      }
    }
    terminal.newLine();
    terminal.pause();
    if (questionIndex < INT16_MAX) ++questionIndex;
  }
}
