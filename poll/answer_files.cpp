// Answer files.
#include "poll/answer_files.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "poll/door_log.h"
#include "poll/lock_file.h"
#include "poll/terminal_facade.h"
#include "pc/block_reader.h"
#include "pc/files.h"
#include "pc/little_endian.h"
#include "pc/pc.h"

int32_t answerRecordIndex;
namespace {
// What the last findAnswers saw: the form and the number of whole records it
// had read. Records are only ever added, so a save of the same form needs to
// look only at the records added since for the caller's own.
constexpr int FORM_BASE_CAPACITY = 32;
char scannedForm[FORM_BASE_CAPACITY];
int64_t scannedRecords = 0;
}
int32_t tallies[TALLY_ROWS][TALLY_COLUMNS];

namespace {

// Takes the form's lock, or shows the report and gives false. A caller
// whose line is gone is shown nothing.
bool takeLock(LockFile& lock) {
  if (lock.acquire() == 0) return true;
  if (!lock.abandonedForHangUp()) reportLockError(lock.name());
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
FormFiles::FormFiles(const char* formBase) : valid(std::strpbrk(formBase, "/\\:") == nullptr) {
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
  if (!files.valid) {
    reportFileError(files.answers);
    return -2;
  }
  LockFile lock(files.lock);
  if (!takeLock(lock)) return -3;

  DosFile file;
  if (!file.open(files.answers, DosAccess::Read, DosShare::NodeLocked)) {
    answerRecordIndex = -1;
    if (dosNameExists(files.answers)) {
      // There but unreadable: answering now would lose the stored records.
      lock.release();
      reportFileError(files.answers);
      return -2;
    }
    int rc = createEmptyFile(files.answers);
    std::snprintf(scannedForm, sizeof scannedForm, "%s", formBase);
    scannedRecords = 0;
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
  std::snprintf(scannedForm, sizeof scannedForm, "%s", formBase);
  scannedRecords = static_cast<int64_t>(records.consumed() / ANSWER_RECORD_SIZE);
  lock.release();
  return 0;
}

int hasAnswered(const char* formBase, const char* userName) {
  FormFiles files(formBase);
  if (!files.valid) return 0;
  LockFile lock(files.lock);
  if (!takeLock(lock)) return -3;
  DosFile file;
  int found = 0;
  if (file.open(files.answers, DosAccess::Read, DosShare::NodeLocked)) {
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

namespace {

// The position of the caller's record among the records from `from` on, or -1.
int64_t findName(DosFile& file, const char* name, int64_t from) {
  if (!file.seek(static_cast<uint64_t>(from) * ANSWER_RECORD_SIZE)) return -1;
  BlockReader records(file);
  int64_t at = from;
  while (const uint8_t* bytes = records.next(ANSWER_RECORD_SIZE)) {
    if (std::strncmp(reinterpret_cast<const char*>(bytes), name, ANSWER_NAME_SIZE - 1) == 0) return at;
    ++at;
  }
  return -1;
}

bool holdsName(DosFile& file, int64_t index, const char* name) {
  char stored[ANSWER_NAME_SIZE];
  if (file.readAt(static_cast<uint64_t>(index) * ANSWER_RECORD_SIZE, stored, ANSWER_NAME_SIZE) != ANSWER_NAME_SIZE)
    return false;
  return std::strncmp(stored, name, ANSWER_NAME_SIZE - 1) == 0;
}

}  // namespace

int saveAnswers(const char* formBase, const char* userName, const int16_t answers[MAX_KEPT_ANSWERS]) {
  FormFiles files(formBase);
  if (!files.valid) {
    reportFileError(files.answers);
    return -2;
  }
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
  if (file.open(files.answers, DosAccess::ReadWrite, DosShare::NodeLocked) ||
      file.create(files.answers, DosNames::AnyCase, DosShare::NodeLocked)) {
    int64_t size = file.size();
    int64_t whole = size > 0 ? size / ANSWER_RECORD_SIZE : 0;
    // The search and this write are one step for the caller's record: the
    // lock was free while the caller answered, and the same caller on
    // another node may have stored a record meanwhile. Looked for again
    // here, under the lock, so a caller never gets two records.
    int64_t at = answerRecordIndex;
    if (at >= 0 && !(at < whole && holdsName(file, at, r.userName))) at = -1, scannedRecords = 0;
    if (at < 0) {
      bool sameForm = std::strncmp(scannedForm, formBase, sizeof scannedForm) == 0;
      at = findName(file, r.userName, sameForm && scannedRecords <= whole ? scannedRecords : 0);
    }
    // The search saw no record of today's, so one dated today now was
    // stored by the same caller on another node while this one answered:
    // the once-a-day rule holds, and the answer stored first stands.
    uint8_t date[4];
    if (at >= 0 && file.readAt(static_cast<uint64_t>(at) * ANSWER_RECORD_SIZE + ANSWER_AT_DATE, date, 4) == 4 &&
        getDayStamp(date) == r.date) {
      lock.release();
      return -1;
    }
    // Appending starts at the last complete record, over a torn piece.
    uint64_t offset = static_cast<uint64_t>(at >= 0 ? at : whole) * ANSWER_RECORD_SIZE;
    stored = file.writeAt(offset, bytes, ANSWER_RECORD_SIZE) == ANSWER_RECORD_SIZE;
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
  if (records == -3 && !pcBackend().lineHangUpSignalled()) reportLockError(FormFiles(formBase).lock);
  return records;
}

namespace {

uint64_t nameHash(const uint8_t* record) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the name up to its end
  for (int i = 0; i < ANSWER_NAME_SIZE - 1 && record[i]; ++i) h = (h ^ record[i]) * 1099511628211ull;
  return h;
}

void countRecord(const uint8_t* bytes, int32_t counts[TALLY_ROWS][TALLY_COLUMNS], int32_t sign) {
  for (int slot = 0; slot < ANSWER_SLOTS; ++slot) {
    int16_t a = storedSlot(bytes, slot);
    if (a == 0) break;
    if (static_cast<uint16_t>(a - 1) < TALLY_COLUMNS) counts[slot][a - 1] += sign;
  }
}

// Dates compare as one number, year, month, day from the top.
uint32_t dateKey(const uint8_t* bytes) {
  const uint8_t* d = bytes + ANSWER_AT_DATE;
  return static_cast<uint32_t>(getU16(d + DAY_STAMP_AT_YEAR)) << 16 |
         static_cast<uint32_t>(d[DAY_STAMP_AT_MONTH]) << 8 | d[DAY_STAMP_AT_DAY];
}

// One pass of an open answer file. With `exact`, each caller's latest record
// alone is counted (names compared in full); otherwise every record is, and
// the names' hashes are gathered so that the caller can tell afterwards,
// without the lock, whether any caller has two.
int32_t tallyFile(DosFile& file, int32_t counts[TALLY_ROWS][TALLY_COLUMNS], uint32_t& firstKey, uint32_t& lastKey,
                  bool exact, std::vector<uint64_t>* hashes) {
  std::memset(counts, 0, sizeof(int32_t) * TALLY_ROWS * TALLY_COLUMNS);
  firstKey = UINT32_MAX, lastKey = 0;
  int32_t records = 0;
  std::unordered_map<std::string, std::array<uint8_t, ANSWER_RECORD_SIZE>> latest;
  BlockReader reader(file);
  while (const uint8_t* bytes = reader.next(ANSWER_RECORD_SIZE)) {
    if (exact) {
      std::string name(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), ANSWER_NAME_SIZE - 1));
      auto [at, fresh] = latest.try_emplace(std::move(name));
      bool newer = fresh || dateKey(bytes) >= dateKey(at->second.data());
      if (fresh) ++records;
      else if (newer) countRecord(at->second.data(), counts, -1);
      if (newer) {
        std::memcpy(at->second.data(), bytes, ANSWER_RECORD_SIZE);
        countRecord(bytes, counts, 1);
      }
    } else {
      ++records;
      hashes->push_back(nameHash(bytes));
      countRecord(bytes, counts, 1);
    }
    uint32_t key = dateKey(bytes);
    firstKey = key < firstKey ? key : firstKey;
    lastKey = key > lastKey ? key : lastKey;
  }
  return records;
}

// One pass of the form's answer file under its lock, or of an archive
// (answersPath), which no node writes, without one.
int32_t tallyPass(const char* formBase, const char* answersPath, int32_t counts[TALLY_ROWS][TALLY_COLUMNS],
                  uint32_t& firstKey, uint32_t& lastKey, int tries, bool exact, std::vector<uint64_t>* hashes) {
  DosFile file;
  if (answersPath) {
    if (!file.open(answersPath, DosAccess::Read)) return -1;
    return tallyFile(file, counts, firstKey, lastKey, exact, hashes);
  }
  FormFiles files(formBase);
  if (!files.valid) return -1;
  LockFile lock(files.lock);
  if (lock.acquire(tries) != 0) return -3;
  if (!file.open(files.answers, DosAccess::Read, DosShare::NodeLocked)) return -1;
  return tallyFile(file, counts, firstKey, lastKey, exact, hashes);
}

int32_t tallyEither(const char* formBase, const char* answersPath, int32_t counts[TALLY_ROWS][TALLY_COLUMNS],
                    TallySpan* span, int tries) {
  uint32_t firstKey = UINT32_MAX, lastKey = 0;
  std::vector<uint64_t> hashes;
  int32_t records = tallyPass(formBase, answersPath, counts, firstKey, lastKey, tries, false, &hashes);
  if (records < 0) return records;
  // A caller with two records (left by a door before saves looked again
  // under the lock, or by hand) counts once, with the latest: looked for
  // after the lock is released, and only then is the file read again.
  std::sort(hashes.begin(), hashes.end());
  if (std::adjacent_find(hashes.begin(), hashes.end()) != hashes.end()) {
    records = tallyPass(formBase, answersPath, counts, firstKey, lastKey, tries, true, nullptr);
    if (records < 0) return records;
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
  return tallyEither(formBase, nullptr, counts, span, tries);
}

int32_t tallyAnswerFile(const char* path, int32_t counts[TALLY_ROWS][TALLY_COLUMNS], TallySpan* span) {
  return tallyEither(nullptr, path, counts, span, 0);
}
