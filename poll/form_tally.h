// A form's questions with the tallied choices: what the results screen shows
// and what the sysop's tool exports, read by one walk so both agree.
//
// The walk reads the form forward, as every screen does: per question the
// "question" block, then "count", then the "answers" lines, of which at most
// `count` are taken. A choice's votes come from the tally (0 for a question
// past TALLY_ROWS or a choice past TALLY_COLUMNS); its percent is
// votes * 100 / total, truncated, 0 when total is not above 0. Texts are the
// form's own bytes (the PC character set), each cut to a value piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "poll/answer_files.h"

class KeyedTextFile;

struct ChoiceTally {
  std::string text;
  int32_t votes = 0;
  int32_t percent = 0;
};

struct QuestionTally {
  std::vector<std::string> lines;  // the question's text
  int16_t count = 0;               // its "count" value
  std::vector<ChoiceTally> choices;
};

// Reads the next question of the form; false when there is none. The index
// (from 0) chooses the tally row.
bool readQuestionTally(KeyedTextFile& form, int16_t questionIndex, int32_t total,
                       const int32_t counts[TALLY_ROWS][TALLY_COLUMNS], QuestionTally& out);
