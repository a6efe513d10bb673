// Answer files.
#include "poll/answer_files.h"

#include <cstdio>
#include <cstring>

#include "poll/lock_file.h"
#include "poll/terminal.h"
#include "terminal/platform/files.h"

int16_t answerRecordIndex;
int32_t tallies[TALLY_ROWS][TALLY_COLUMNS];

namespace {

bool earlier(const DayStamp& a, const DayStamp& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

// Takes the form's lock, or shows the report and gives false.
bool takeLock(LockFile& lock) {
  if (lock.acquire() == 0) return true;
  reportFileError(lock.name());
  return false;
}

void copyName(char out[ANSWER_NAME_SIZE], const char* userName) {
  std::memset(out, 0, ANSWER_NAME_SIZE);
  std::strncpy(out, userName, ANSWER_NAME_SIZE - 1);
}

}  // namespace

// A base name of 19 characters and an extension of 4 always fit.
FormFiles::FormFiles(const char* formBase) {
  std::snprintf(answers, sizeof answers, "%.19s.LCK", formBase);
  std::snprintf(lock, sizeof lock, "%.19s.SEM", formBase);
}

void encodeAnswerRecord(const AnswerRecord& record, uint8_t out[ANSWER_RECORD_SIZE]) {
  std::memcpy(out, record.userName, ANSWER_NAME_SIZE);
  putDayStamp(out + 26, record.date);
  for (int i = 0; i < ANSWER_SLOTS; ++i) {
    uint16_t v = static_cast<uint16_t>(record.answers[i]);
    out[30 + 2 * i] = static_cast<uint8_t>(v & 0xFF);
    out[31 + 2 * i] = static_cast<uint8_t>(v >> 8);
  }
}

AnswerRecord decodeAnswerRecord(const uint8_t in[ANSWER_RECORD_SIZE]) {
  AnswerRecord r;
  std::memcpy(r.userName, in, ANSWER_NAME_SIZE);
  r.userName[ANSWER_NAME_SIZE - 1] = '\0';  // a damaged record still ends its name
  r.date = getDayStamp(in + 26);
  for (int i = 0; i < ANSWER_SLOTS; ++i)
    r.answers[i] = static_cast<int16_t>(in[30 + 2 * i] | (in[31 + 2 * i] << 8));
  return r;
}

int createEmptyFile(const char* path) {
  // Never empties a file that is there: on a multi-node board it holds
  // other callers' answers.
  if (dosNameExists(path)) return 0;
  DosFile file;
  return file.createNew(path) ? 0 : -2;
}

void reportFileError(const char* fileName) {
  for (int i = 0; i < 5; ++i) terminal.newLine();
  terminal.print("A Critical File Error Has Occured Involving The File [").print(fileName).print("]!");
  terminal.newLine();
  terminal.print("Please Inform Your Sysop!!!");
  terminal.newLine();
  terminal.pause();
  terminal.newLine();
}

int findAnswers(const char* formBase, const char* userName, int16_t answers[MAX_KEPT_ANSWERS]) {
  for (int i = 0; i < MAX_KEPT_ANSWERS; ++i) answers[i] = 0;
  answerRecordIndex = 0;
  FormFiles files(formBase);
  LockFile lock(files.lock);
  if (!takeLock(lock)) return -3;

  DosFile file;
  if (!file.open(files.answers, DosAccess::Read)) {
    answerRecordIndex = -1;
    if (dosNameExists(files.answers)) {
      // There but unreadable: answering now would lose the stored records.
      lock.release();
      reportFileError(files.answers);
      return -2;
    }
    int rc = createEmptyFile(files.answers);
    lock.release();
    return rc;
  }

  char name[ANSWER_NAME_SIZE];
  copyName(name, userName);
  DayStamp now = today();
  uint8_t bytes[ANSWER_RECORD_SIZE];
  while (file.read(bytes, ANSWER_RECORD_SIZE) == ANSWER_RECORD_SIZE) {
    AnswerRecord r = decodeAnswerRecord(bytes);
    if (std::strcmp(r.userName, name) == 0) {
      lock.release();
      if (r.date == now) return -1;
      for (int i = 0; i < MAX_KEPT_ANSWERS; ++i) answers[i] = r.answers[i];
      return 1;
    }
    ++answerRecordIndex;
  }
  answerRecordIndex = -1;
  lock.release();
  return 0;
}

int saveAnswers(const char* formBase, const char* userName, const int16_t answers[MAX_KEPT_ANSWERS]) {
  FormFiles files(formBase);
  LockFile lock(files.lock);
  if (!takeLock(lock)) return -3;

  AnswerRecord r{};
  copyName(r.userName, userName);
  r.date = today();
  for (int i = 0; i < MAX_KEPT_ANSWERS; ++i) r.answers[i] = answers[i];
  uint8_t bytes[ANSWER_RECORD_SIZE];
  encodeAnswerRecord(r, bytes);

  DosFile file;
  if (file.open(files.answers, DosAccess::ReadWrite) || file.create(files.answers)) {
    int32_t size = file.size();
    uint32_t at;
    if (answerRecordIndex == -1 || size < 0) {
      // Appending starts at the last complete record, over a torn piece.
      at = size > 0 ? static_cast<uint32_t>(size / ANSWER_RECORD_SIZE * ANSWER_RECORD_SIZE) : 0;
    } else {
      at = static_cast<uint32_t>(answerRecordIndex) * ANSWER_RECORD_SIZE;
    }
    file.writeAt(at, bytes, ANSWER_RECORD_SIZE);
    file.close();
  }
  lock.release();
  return 0;
}

int32_t tallyAnswers(const char* formBase, int32_t counts[TALLY_ROWS][TALLY_COLUMNS]) {
  int32_t records = tallyAnswersUnreported(formBase, counts);
  if (records == -3) reportFileError(FormFiles(formBase).lock);
  return records;
}

int32_t tallyAnswersUnreported(const char* formBase, int32_t counts[TALLY_ROWS][TALLY_COLUMNS], TallySpan* span,
                               int tries) {
  FormFiles files(formBase);
  LockFile lock(files.lock);
  if (lock.acquire(tries) != 0) return -3;
  DosFile file;
  if (!file.open(files.answers, DosAccess::Read)) {
    lock.release();
    return -1;
  }
  std::memset(counts, 0, sizeof(int32_t) * TALLY_ROWS * TALLY_COLUMNS);
  TallySpan dates;
  int32_t records = 0;
  uint8_t bytes[ANSWER_RECORD_SIZE];
  while (file.read(bytes, ANSWER_RECORD_SIZE) == ANSWER_RECORD_SIZE) {
    ++records;
    AnswerRecord r = decodeAnswerRecord(bytes);
    for (int slot = 0; slot < ANSWER_SLOTS; ++slot) {
      int16_t a = r.answers[slot];
      if (a == 0) break;
      if (a >= 1 && a <= 9) ++counts[slot][a - 1];
    }
    if (records == 1 || earlier(r.date, dates.first)) dates.first = r.date;
    if (records == 1 || earlier(dates.last, r.date)) dates.last = r.date;
  }
  lock.release();
  if (span) *span = dates;
  return records;
}
