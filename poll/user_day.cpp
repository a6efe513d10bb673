// User-day record in tallykin.dat.
#include "poll/user_day.h"

#include <cstring>

#include "poll/answer_files.h"
#include "poll/lock_file.h"
#include "recfile/recordfile.h"
#include "pc/files.h"
#include "pc/little_endian.h"

namespace {

const char USER_DAY_FILE[] = "tallykin.dat";
const char USER_DAY_LOCK[] = "tallykin.lck";

IndexedRecordFile& userDayFile() {
  // A tallykin.dat of another shape (copied from elsewhere, restored wrong)
  // would have the library copy its records into 32-byte buffers; it is
  // refused at open and counts as unusable.
  static IndexedRecordFile file("", USER_DAY_FILE);
  static const bool shaped = (file.expectShape(USER_DAY_RECORD_SIZE, USER_DAY_KEY_SIZE), true);
  (void)shaped;
  return file;
}

bool sameRecord(const UserDayRecord& a, const UserDayRecord& b) {
  uint8_t x[USER_DAY_RECORD_SIZE], y[USER_DAY_RECORD_SIZE];
  encodeUserDay(a, x);
  encodeUserDay(b, y);
  return std::memcmp(x, y, sizeof x) == 0;
}

// Opens tallykin.dat, creating it when it is missing; false (reported) when a
// file is there that cannot be opened.
bool openUserDayFile() {
  IndexedRecordFile& db = userDayFile();
  if (db.open() == 0) return true;
  if (dosNameExists(USER_DAY_FILE)) {
    reportFileError(USER_DAY_FILE);
    return false;
  }
  if (db.createIndexed(USER_DAY_RECORD_SIZE, USER_DAY_KEY_SIZE, 0, 0, 0) != 0) {
    reportFileError(USER_DAY_FILE);
    return false;
  }
  return true;
}

}  // namespace

void resetUserDayFile() {
  IndexedRecordFile& db = userDayFile();
  if (db.handle) db.close();  // close() on a closed object would set dbError
}

void encodeUserDay(const UserDayRecord& r, uint8_t out[USER_DAY_RECORD_SIZE]) {
  std::memcpy(out + USER_DAY_AT_NAME, r.userName, USER_DAY_KEY_SIZE);
  putDayStamp(out + USER_DAY_AT_DATE, r.date);
  putI16(out + USER_DAY_AT_CREDITS, r.credits);
}

UserDayRecord decodeUserDay(const uint8_t in[USER_DAY_RECORD_SIZE]) {
  UserDayRecord r;
  std::memcpy(r.userName, in + USER_DAY_AT_NAME, USER_DAY_KEY_SIZE);
  r.userName[USER_DAY_KEY_SIZE - 1] = '\0';
  r.date = getDayStamp(in + USER_DAY_AT_DATE);
  r.credits = getI16(in + USER_DAY_AT_CREDITS);
  return r;
}

int UserDay::load(const char* userName) {
  DayStamp now = today();
  current = UserDayRecord{};
  std::strncpy(current.userName, userName, USER_DAY_KEY_SIZE - 1);
  saved = current;  // undated; a new caller gets today's date below, so close writes the record
  isNew = true;
  loaded = false;

  LockFile lock(USER_DAY_LOCK);
  if (lock.acquire() != 0) {
    if (!lock.abandonedForHangUp()) reportLockError(USER_DAY_LOCK);
    return -3;
  }
  if (!openUserDayFile()) {
    lock.release();
    return -2;
  }
  IndexedRecordFile& db = userDayFile();
  uint8_t key[USER_DAY_RECORD_SIZE];
  encodeUserDay(current, key);
  uint8_t found[USER_DAY_RECORD_SIZE];
  if (db.find(found, key, USER_DAY_KEY_SIZE) == 0) {
    recordAddress = db.recordNumber();
    current = decodeUserDay(found);
    saved = current;
    isNew = false;
  }
  db.close();
  lock.release();
  loaded = true;
  if (!(current.date == now)) {
    current.date = now;
    current.credits = 0;  // a new day begins with no credit
  }
  return isNew ? 1 : 0;
}

int UserDay::close() {
  if (!loaded || sameRecord(current, saved)) return 0;
  LockFile lock(USER_DAY_LOCK);
  if (lock.acquire() != 0) {
    if (!lock.abandonedForHangUp()) reportLockError(USER_DAY_LOCK);
    return -3;
  }
  IndexedRecordFile& db = userDayFile();
  if (!openUserDayFile()) {
    lock.release();
    return -2;
  }
  current.date = today();
  uint8_t bytes[USER_DAY_RECORD_SIZE];
  encodeUserDay(current, bytes);
  uint8_t found[USER_DAY_RECORD_SIZE];
  int rc;
  if (db.find(found, bytes, USER_DAY_KEY_SIZE) == 0) {
    rc = db.update(bytes);
  } else {
    rc = db.addRecord(bytes) < 0 ? -1 : 0;
  }
  db.close();
  lock.release();
  if (rc != 0) return -2;
  saved = current;
  isNew = false;
  return 0;
}
