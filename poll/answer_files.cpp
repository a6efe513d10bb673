// Answer files.
#include "poll/answer_files.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "poll/door_log.h"
#include "poll/lock_file.h"
#include "poll/terminal_facade.h"
#include "pc/block_reader.h"
#include "pc/files.h"
#include "pc/little_endian.h"

int32_t answerRecordIndex;
int32_t tallies[TALLY_ROWS][TALLY_COLUMNS];

namespace {

// Takes the form's lock, or shows the report and gives false.
bool takeLock(LockFile& lock) {
  if (lock.acquire() == 0) return true;
  reportLockError(lock.name());
  return false;
}

// One answer slot read where it lies in the record's bytes: a tally of a big
// file decodes nothing else.
int16_t storedSlot(const uint8_t* record, int slot) {
  return getI16(record + ANSWER_AT_SLOTS + 2 * slot);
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
  std::memcpy(out + ANSWER_AT_NAME, record.userName, ANSWER_NAME_SIZE);
  putDayStamp(out + ANSWER_AT_DATE, record.date);
  for (int i = 0; i < ANSWER_SLOTS; ++i) putI16(out + ANSWER_AT_SLOTS + 2 * i, record.answers[i]);
}

AnswerRecord decodeAnswerRecord(const uint8_t in[ANSWER_RECORD_SIZE]) {
  AnswerRecord r;
  std::memcpy(r.userName, in + ANSWER_AT_NAME, ANSWER_NAME_SIZE);
  r.userName[ANSWER_NAME_SIZE - 1] = '\0';  // a damaged record still ends its name
  r.date = getDayStamp(in + ANSWER_AT_DATE);
  for (int i = 0; i < ANSWER_SLOTS; ++i) r.answers[i] = storedSlot(in, i);
  return r;
}

int createEmptyFile(const char* path) {
  // Never empties a file that is there: on a multi-node board it holds
  // other callers' answers.
  if (dosNameExists(path)) return 0;
  DosFile file;
  return file.createNew(path) ? 0 : -2;
}

namespace {

void showFileError(const char* fileName) {
  for (int i = 0; i < 5; ++i) terminal.newLine();
  terminal.print("A Critical File Error Has Occured Involving The File [").print(fileName).print("]!");
  terminal.newLine();
  terminal.print("Please Inform Your Sysop!!!");
  terminal.newLine();
  terminal.pause();
  terminal.newLine();
}

}  // namespace

void reportFileError(const char* fileName) {
  logEvent("file-error", "file=" + std::string(fileName));
  showFileError(fileName);
}

void reportLockError(const char* lockName) {
  logLockBusy(lockName);
  showFileError(lockName);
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
  // The whole scan is one pass of large reads: other nodes wait on the lock.
  BlockReader records(file);
  while (const uint8_t* bytes = records.next(ANSWER_RECORD_SIZE)) {
    // The stored name ends at its NUL or at the field's last byte.
    if (std::strncmp(reinterpret_cast<const char*>(bytes), name, ANSWER_NAME_SIZE - 1) == 0) {
      AnswerRecord r = decodeAnswerRecord(bytes);
      lock.release();
      if (r.date == now) return -1;
      for (int i = 0; i < MAX_KEPT_ANSWERS; ++i) answers[i] = r.answers[i];
      return 1;
    }
    if (answerRecordIndex == INT32_MAX) break;  // past any real file: append
    ++answerRecordIndex;
  }
  answerRecordIndex = -1;
  lock.release();
  return 0;
}

int hasAnswered(const char* formBase, const char* userName) {
  FormFiles files(formBase);
  LockFile lock(files.lock);
  if (!takeLock(lock)) return -3;
  DosFile file;
  int found = 0;
  if (file.open(files.answers, DosAccess::Read)) {
    char name[ANSWER_NAME_SIZE];
    copyName(name, userName);
    const uint8_t* bytes = nullptr;
    BlockReader records(file);
    while (!found && (bytes = records.next(ANSWER_RECORD_SIZE)))
      found = std::strncmp(reinterpret_cast<const char*>(bytes), name, ANSWER_NAME_SIZE - 1) == 0;
  }
  lock.release();
  return found;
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
  bool stored = false;
  if (file.open(files.answers, DosAccess::ReadWrite) || file.create(files.answers)) {
    int64_t size = file.size();
    // Appending starts at the last complete record, over a torn piece.
    uint64_t at = size > 0 ? static_cast<uint64_t>(size / ANSWER_RECORD_SIZE * ANSWER_RECORD_SIZE) : 0;
    if (answerRecordIndex >= 0 && size >= 0) {
      // The record found earlier is rewritten only if it is still the
      // caller's: the sysop may have archived the file meanwhile, and the
      // position then lies in the archive, not in the fresh file. The
      // answer is then appended to the fresh file, kept in one file or the
      // other, never lost and never written over someone else's.
      uint64_t found = static_cast<uint64_t>(answerRecordIndex) * ANSWER_RECORD_SIZE;
      uint8_t storedName[ANSWER_NAME_SIZE];
      if (file.readAt(found, storedName, ANSWER_NAME_SIZE) == ANSWER_NAME_SIZE &&
          std::strncmp(reinterpret_cast<const char*>(storedName), r.userName, ANSWER_NAME_SIZE - 1) == 0)
        at = found;
    }
    stored = file.writeAt(at, bytes, ANSWER_RECORD_SIZE) == ANSWER_RECORD_SIZE;
    stored = file.close() && stored;
  }
  lock.release();
  if (stored) return 0;
  // A full disk loses the caller's answers: the caller is told, and the poll
  // earns nothing. A torn piece left behind is written over by the next save.
  reportFileError(files.answers);
  return -2;
}

int32_t tallyAnswers(const char* formBase, int32_t counts[TALLY_ROWS][TALLY_COLUMNS]) {
  int32_t records = tallyAnswersUnreported(formBase, counts);
  if (records == -3) reportLockError(FormFiles(formBase).lock);
  return records;
}

namespace {

// The tally of one open answer file; see tallyAnswersUnreported.
int32_t tallyOpenFile(DosFile& file, int32_t counts[TALLY_ROWS][TALLY_COLUMNS], TallySpan* span) {
  std::memset(counts, 0, sizeof(int32_t) * TALLY_ROWS * TALLY_COLUMNS);
  // Dates compare as one number, year, month, day from the top: the scan of
  // a big file reads three bytes per record for them, and only when asked.
  uint32_t firstKey = UINT32_MAX, lastKey = 0;
  int32_t records = 0;
  BlockReader reader(file);
  while (const uint8_t* bytes = reader.next(ANSWER_RECORD_SIZE)) {
    ++records;
    for (int slot = 0; slot < ANSWER_SLOTS; ++slot) {
      int16_t a = storedSlot(bytes, slot);
      if (a == 0) break;
      if (static_cast<uint16_t>(a - 1) < TALLY_COLUMNS) ++counts[slot][a - 1];
    }
    if (!span) continue;
    const uint8_t* d = bytes + ANSWER_AT_DATE;  // year, month, day: the key orders by date
    uint32_t key = static_cast<uint32_t>(getU16(d + DAY_STAMP_AT_YEAR)) << 16 |
                   static_cast<uint32_t>(d[DAY_STAMP_AT_MONTH]) << 8 | d[DAY_STAMP_AT_DAY];
    firstKey = key < firstKey ? key : firstKey;
    lastKey = key > lastKey ? key : lastKey;
  }
  TallySpan dates;
  if (records > 0) {
    auto stamp = [](uint32_t key) {
      return DayStamp{static_cast<uint16_t>(key >> 16), static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key >> 8 & 0xFF)};
    };
    dates = {stamp(firstKey), stamp(lastKey)};
  }
  if (span) *span = dates;
  return records;
}

}  // namespace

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
  int32_t records = tallyOpenFile(file, counts, span);
  lock.release();
  return records;
}

int32_t tallyAnswerFile(const char* path, int32_t counts[TALLY_ROWS][TALLY_COLUMNS], TallySpan* span) {
  DosFile file;
  if (!file.open(path, DosAccess::Read)) return -1;
  return tallyOpenFile(file, counts, span);
}
