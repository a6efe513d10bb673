// Day stamps.
#include "poll/day_stamp.h"

#include "pc/clock.h"
#include "pc/little_endian.h"

// Converts between the system date, a stamp and its four bytes in a record.
DayStamp today() {
  DosDate d = dosGetDate();
  // Filled by position, so the day goes before the month.
  return DayStamp{static_cast<uint16_t>(d.year), d.day, d.month};
}

void putDayStamp(uint8_t* at, const DayStamp& stamp) {
  putU16(at + DAY_STAMP_AT_YEAR, stamp.year);
  at[DAY_STAMP_AT_DAY] = stamp.day;
  at[DAY_STAMP_AT_MONTH] = stamp.month;
}

DayStamp getDayStamp(const uint8_t* at) {
  return DayStamp{getU16(at + DAY_STAMP_AT_YEAR), at[DAY_STAMP_AT_DAY], at[DAY_STAMP_AT_MONTH]};
}
