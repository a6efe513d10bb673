// A form's answer file and the critical file error report.
//
// The answer file of a form is `formBase`.LCK: no header, one 70-byte record
// per caller in the order callers first answered, guarded by the lock file
// `formBase`.SEM. Every access happens under that lock. Records never move,
// so a position found by findAnswers stays valid for saveAnswers although the
// lock is released while the caller answers; saveAnswers checks it, and looks
// for a record of the caller's added meanwhile, under its own lock hold.
//
// AnswerRecord, little-endian:
//   offset  size  field
//   0       26    userName  NUL-terminated, zero-filled; compared byte for byte
//   26      4     date      DayStamp of the day the record was last written
//   30      40    answers   20 slots of int16; slot i answers question i+1
//                           (1..9, 0 none); the door writes 9, the rest 0
// A trailing piece shorter than 70 bytes is ignored; a new record is written
// over it, at the last complete record boundary, so later records stay aligned.
#pragma once

#include <cstdint>

#include "poll/day_stamp.h"
#include "poll/lock_file.h"

constexpr int ANSWER_RECORD_SIZE = 70;
constexpr int ANSWER_NAME_SIZE = 26;
constexpr int ANSWER_SLOTS = 20;
// Where the fields of the table above start.
constexpr int ANSWER_AT_NAME = 0;
constexpr int ANSWER_AT_DATE = 26;
constexpr int ANSWER_AT_SLOTS = 30;
constexpr int MAX_KEPT_ANSWERS = 9;   // questions whose answers are stored
constexpr int TALLY_ROWS = 20;
constexpr int TALLY_COLUMNS = 9;

struct AnswerRecord {
  char userName[ANSWER_NAME_SIZE];
  DayStamp date;
  int16_t answers[ANSWER_SLOTS];
};

void encodeAnswerRecord(const AnswerRecord& record, uint8_t out[ANSWER_RECORD_SIZE]);
AnswerRecord decodeAnswerRecord(const uint8_t in[ANSWER_RECORD_SIZE]);

// Position of the caller's record in the file last searched, or -1: append.
// 32-bit: a board's answer file may hold far more than 32,767 records.
extern int32_t answerRecordIndex;
// Row q, column c: records whose answer to question q+1 is c+1.
extern int32_t tallies[TALLY_ROWS][TALLY_COLUMNS];

// -3 lock not taken (reported), -2 the answer file cannot be created or
// cannot be read (reported; nothing is lost), -1 answered today already,
// 0 no record, 1 a record from an earlier day (its answers now in `answers`).
int findAnswers(const char* formBase, const char* userName, int16_t answers[MAX_KEPT_ANSWERS]);
// Whether the caller has a record in the form's answer file, of any day:
// 1 yes, 0 no (no answer file is no), -3 lock not taken (reported).
int hasAnswered(const char* formBase, const char* userName);
// -3 lock not taken (reported), -2 the record could not be written (the report
// names the answer file), -1 the caller's record was stored today by another
// node while this one answered (nothing written), else 0. The caller's record
// is looked for again under the lock, so the same caller on several nodes at
// once never gets two records.
int saveAnswers(const char* formBase, const char* userName, const int16_t answers[MAX_KEPT_ANSWERS]);
// -3 lock not taken (reported), -1 no answer file, else the number of
// callers. A caller with more than one record (which no save of this door
// makes, but an older door or a hand-made file may hold) is counted once,
// with the latest record: the latest date, and of one date the record
// furthest into the file.
int32_t tallyAnswers(const char* formBase, int32_t counts[TALLY_ROWS][TALLY_COLUMNS]);

// The dates of the earliest and the latest record date of a tally; both all
// zero when there is no record.
struct TallySpan {
  DayStamp first{};
  DayStamp last{};
};
// The tally itself, shared by the results screen and the sysop's tool: the
// same as tallyAnswers, but a lock that is not taken after `tries` attempts is
// only returned (-3), never reported, so a caller without a terminal can say
// so its own way. `span`, when given, receives the record dates' range.
int32_t tallyAnswersUnreported(const char* formBase, int32_t counts[TALLY_ROWS][TALLY_COLUMNS],
                               TallySpan* span = nullptr, int tries = LOCK_TRIES);
// The same tally of an answer file put aside (an archive, which no node
// writes), read without a lock: -1 when it cannot be opened, else the number
// of records.
int32_t tallyAnswerFile(const char* path, int32_t counts[TALLY_ROWS][TALLY_COLUMNS], TallySpan* span = nullptr);
// Names of a form's answer file (formBase.LCK) and its lock (formBase.SEM).
// A base name holding a directory separator would put them outside the door
// folder: such a form is refused (`valid` false), its files never touched.
struct FormFiles {
  char answers[32];
  char lock[32];
  bool valid;
  explicit FormFiles(const char* formBase);
};
// Creates an empty file only if none exists: 0, or -2 when it cannot.
int createEmptyFile(const char* path);
// Five new lines, "A Critical File Error Has Occured Involving The File [",
// the name, "]!", "Please Inform Your Sysop!!!", the Enter pause.
// Both are written to the door's log as well: file-error with the name, or
// for a lock that could not be taken lock-busy with the lock file's age.
void reportFileError(const char* fileName);
void reportLockError(const char* lockName);
