// A form's questions with their tallied choices.
#include "poll/form_tally.h"

#include "poll/forms.h"
#include "poll/keyed_text_file.h"

namespace {

// Records for this question's choice, 0 outside the tally.
int32_t tallyOf(const int32_t counts[TALLY_ROWS][TALLY_COLUMNS], int16_t questionIndex, int16_t choice) {
  if (questionIndex < 0 || questionIndex >= TALLY_ROWS || choice < 1 || choice > TALLY_COLUMNS) return 0;
  return counts[questionIndex][choice - 1];
}

}  // namespace

bool readQuestionTally(KeyedTextFile& form, int16_t questionIndex, int32_t total,
                       const int32_t counts[TALLY_ROWS][TALLY_COLUMNS], QuestionTally& out) {
  out = QuestionTally{};
  if (form.findKey("question") != 0) return false;
  while (form.readValue(formLine, sizeof formLine) == 0) out.lines.emplace_back(formLine);
  out.count = readChoiceCount(form);
  if (form.findKey("answers") != 0) return true;
  for (int16_t choice = 1; choice <= out.count && form.readValue(formLine, sizeof formLine) == 0; ++choice) {
    ChoiceTally c;
    c.text = formLine;
    c.votes = tallyOf(counts, questionIndex, choice);
    // The product is taken in 64 bits: a count above 21 million would
    // overflow 32, and the quotient of votes not above total fits anyway.
    c.percent = total > 0 ? static_cast<int32_t>(int64_t{c.votes} * 100 / total) : 0;
    out.choices.push_back(std::move(c));
    if (choice == INT16_MAX) break;
  }
  return true;
}
