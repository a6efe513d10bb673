// Day stamps.
#include "poll/day_stamp.h"

#include "terminal/platform/clock.h"

DayStamp today() {
  DosDate d = dosGetDate();
  return DayStamp{static_cast<uint16_t>(d.year), d.day, d.month};
}

void putDayStamp(uint8_t* at, const DayStamp& stamp) {
  at[0] = static_cast<uint8_t>(stamp.year & 0xFF);
  at[1] = static_cast<uint8_t>(stamp.year >> 8);
  at[2] = stamp.day;
  at[3] = stamp.month;
}

DayStamp getDayStamp(const uint8_t* at) {
  return DayStamp{static_cast<uint16_t>(at[0] | (at[1] << 8)), at[2], at[3]};
}
