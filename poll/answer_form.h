// Answering a poll: the form's introduction, then each question with its
// choices, one key per question.
//
// Whether the caller may answer, loading earlier answers and saving them are
// the session's work with the answer files: findAnswers fills `answers`
// (all 0, or an earlier day's answers), answerForm changes it, saveAnswers
// stores it. While editing, each question shows the earlier answer.
//
// Keys at "Your answer (Q = quit) ": Q or q quits; a digit 0..9 not above the
// question's count is the answer; anything else gives "Invalid; Re-enter".
// The answer 0 is kept for its question and ends the form as completed; so
// does the end of the questions. Only the first MAX_KEPT_ANSWERS questions'
// answers are kept: later questions are asked, show no earlier answer and are
// not kept. A form without "intro" asks no question (the search for it ends
// the file), and counts as completed with `answers` unchanged.
#pragma once

#include <cstdint>

#include "poll/answer_files.h"

// Entry i answers question i + 1: 0 none, 1..9 the choice.
extern int16_t answers[MAX_KEPT_ANSWERS];

// -1 when the form was completed and `answers` is to be saved; 0 when the
// caller quit with Q or the session ended: nothing is to be saved, although
// `answers` may hold the answers given before.
int answerForm(const char* formName);
