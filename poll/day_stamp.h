// The calendar stamp kept in answer records and user-day records.
//
// On disk, 4 bytes little-endian:  offset 0 year (16-bit unsigned),
// 2 day of the month (1-31), 3 month (1-12). Two stamps are the same day when
// all three fields are equal.
#pragma once

#include <cstdint>

struct DayStamp {
  uint16_t year;
  uint8_t day;
  uint8_t month;

  bool operator==(const DayStamp&) const = default;
};

constexpr int DAY_STAMP_SIZE = 4;
constexpr int DAY_STAMP_AT_YEAR = 0;
constexpr int DAY_STAMP_AT_DAY = 2;
constexpr int DAY_STAMP_AT_MONTH = 3;

// The system date as a stamp.
DayStamp today();
void putDayStamp(uint8_t* at, const DayStamp& stamp);
DayStamp getDayStamp(const uint8_t* at);
