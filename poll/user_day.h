// The caller's user-day record: the minutes of time credit granted on the
// caller's last day of use, kept in tallykin.dat so the daily maximum holds
// across sessions and nodes. Loaded once at the session's start, written back
// once at its end, each under the lock tallykin.lck.
//
// UserDayRecord, 32 bytes little-endian, the key being the first 26:
//   offset  size  field
//   0       26    userName  NUL-terminated, zero-filled
//   26      4     date      DayStamp of the day `credits` belongs to
//   30      2     credits   int16: minutes granted that day
//
// tallykin.dat is created when missing ("IDX ,REC=32,KEY=26,NODUPS"). One that
// exists but cannot be opened (damaged, another version) is never replaced:
// the report names tallykin.dat, the session starts from 0 credit and nothing
// is written at the end. The same holds when the lock cannot be taken at load.
// At the end the caller's record is found again by its key under the lock (a
// record number is positional and another node may have added callers), and
// added only when it is not there.
#pragma once

#include <cstdint>

#include "poll/day_stamp.h"

constexpr int USER_DAY_RECORD_SIZE = 32;
constexpr int USER_DAY_KEY_SIZE = 26;
// Where the fields of the table above start.
constexpr int USER_DAY_AT_NAME = 0;
constexpr int USER_DAY_AT_DATE = 26;
constexpr int USER_DAY_AT_CREDITS = 30;

struct UserDayRecord {
  char userName[USER_DAY_KEY_SIZE];
  DayStamp date;
  int16_t credits;
};

void encodeUserDay(const UserDayRecord& r, uint8_t out[USER_DAY_RECORD_SIZE]);
// Closes the shared tallykin.dat object if something left it open (tests).
void resetUserDayFile();
UserDayRecord decodeUserDay(const uint8_t in[USER_DAY_RECORD_SIZE]);

class UserDay {
 public:
  // 0 found, 1 new, -3 lock not taken (reported; not loaded), -2 tallykin.dat
  // unusable (reported; not loaded). When not loaded `current` is a fresh
  // record for today with 0 credits, and close writes nothing.
  int load(const char* userName);
  // Writes `current` back when it differs from `saved`. 0 written or nothing
  // to write, -3 lock not taken (reported), -2 the file failed.
  int close();

  UserDayRecord current{};
  UserDayRecord saved{};
  uint32_t recordAddress = 0;
  bool isNew = false;
  bool loaded = false;
};
