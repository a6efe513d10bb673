// Answering a poll.
#include "poll/answer_form.h"

#include "door/caller_info.h"
#include "poll/form_file.h"
#include "poll/forms.h"
#include "poll/keyed_text_file.h"
#include "poll/settings.h"
#include "poll/terminal_facade.h"

int16_t answers[MAX_KEPT_ANSWERS];

namespace {

constexpr int16_t QUIT = -1;

// Asks until a valid key: the answer 0..9, QUIT, or QUIT too when the
// session ends (the caller tests sessionEnded).
int16_t askAnswer(int16_t questionIndex, int16_t count) {
  while (!sessionEnded) {
    if (questionIndex < MAX_KEPT_ANSWERS && answers[questionIndex] != 0) {
      terminal.newLine();
      terminal.print("Your previous answer: ").print(answers[questionIndex]);
    }
    terminal.newLine();
    terminal.print("Your answer (Q = quit) ");
    uint16_t key = terminal.getKey();
    if (sessionEnded) break;
    if (key == 'Q' || key == 'q') return QUIT;
    if (key >= '0' && key <= '9' && key - '0' <= count) return static_cast<int16_t>(key - '0');
    terminal.print("Invalid; Re-enter");
    terminal.newLine();
  }
  return QUIT;
}

}  // namespace

int answerForm(const char* formName) {
  FormFile form(formName);
  int16_t answer = 1;
  int16_t questionIndex = 0;

  terminal.clearScreen();
  terminal.setColour(settings.color(ColorRole::Intro));
  if (form.findKey("intro") == 0) printBlock(form);
  terminal.newLine();
  terminal.pause();

  while (answer > 0 && !sessionEnded) {
    terminal.clearScreen();
    if (showQuestion(form) != 0) break;
    int16_t count = readChoiceCount(form);
    terminal.setColour(settings.color(ColorRole::Answer));
    terminal.print("Select From:");
    terminal.newLine();
    terminal.newLine();
    if (form.findKey("answers") == 0) printBlock(form);

    answer = askAnswer(questionIndex, count);
    if (sessionEnded) break;
    if (answer != QUIT && questionIndex < MAX_KEPT_ANSWERS) answers[questionIndex] = answer;
    // A form may have any number of questions; the index stops short of
    // wrapping, past the kept answers either way.
    if (questionIndex < INT16_MAX) ++questionIndex;
  }
  return (answer == QUIT || sessionEnded) ? 0 : -1;
}
