// Session clock and time limits.
#include "door/session_clock.h"

#include <cstdio>

#include "door/caller_info.h"
#include "door/pcboard_layout.h"
#include "door/minutes.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "pc/clock.h"
#include "pc/little_endian.h"

// Turns the time of day into minutes used and minutes left, and ends the session when they run
// out. clockStart records startTime and hooks checkTimeLimit into the input layer's wait loops.
// Each check goes through minutesLeft, which refreshes currentTime and takes the minutes since
// startTime off callerInfo.minutesLeftAtStart; credit stays apart in callerInfo.creditMinutes and
// is added only when compared. minutesToEvent reads currentTime as it stands, so its callers
// refresh it first.
char startDate[9];
char currentTime[9];
char startTime[9];

namespace {

constexpr int16_t MINUTES_PER_DAY = 1440;

// One correction is enough for two times of a 24-hour clock: from 23:50 to 00:10 is 10 - 1430 =
// -1420, which becomes 20.
int16_t wrapDay(int difference) {
  if (difference < 0) difference += MINUTES_PER_DAY;
  return static_cast<int16_t>(difference);
}

// HH:MM:SS. Every wait loop's turn checks the time limit through here, so it
// is built digit by digit rather than through the formatted printer.
void formatTime(char* out, const DosTime& t) {
  const unsigned parts[3] = {t.hour % 100u, t.minute % 100u, t.second % 100u};
  for (int i = 0; i < 3; ++i) {
    out[3 * i] = static_cast<char>('0' + parts[i] / 10);
    out[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
    out[3 * i + 2] = i < 2 ? ':' : '\0';
  }
}

int16_t elapsedMinutes() {
  refreshCurrentTime();
  return wrapDay(minutesOf(currentTime) - minutesOf(startTime));
}

// An event time already past counts as tomorrow's: at 23:00, an event at 02:00 gives 120 - 1380 +
// 1440 = 180.
int16_t minutesToEvent() { return wrapDay(minutesOf(callerInfo.eventTime) - minutesOf(currentTime)); }

bool eventLimitsTime() { return callerInfo.eventActive && !callerInfo.eventSlide; }

void eventWarning() {
  newLine();
  setColour(12);
  printText("Warning, Time adjusted due to upcoming event!");
}

int twoDigits(const char* p) {
  int value = 0;
  for (int i = 0; i < 2; ++i)
    if (p[i] >= '0' && p[i] <= '9') value = value * 10 + (p[i] - '0');
  return value;
}

}  // namespace

void refreshCurrentTime() { formatTime(currentTime, dosGetTime()); }

int16_t minutesOf(const char* time) {
  // A short text has NULs where digits are missing; they count as nothing.
  int hours = twoDigits(time);
  int minutes = (time[0] && time[1] && time[2] && time[3]) ? twoDigits(time + 3) : 0;
  return static_cast<int16_t>(hours * 60 + minutes);
}

void clockStart() {
  DosDate d = dosGetDate();
  int year = d.year >= 2000 ? d.year - 2000 : d.year - 1900;
  std::snprintf(startDate, sizeof startDate, "%02u/%02u/%02u", d.month % 100u, d.day % 100u,
                static_cast<unsigned>(year) % 100u);
  refreshCurrentTime();
  formatTime(startTime, dosGetTime());
  // Read, changed and set back as a whole, so the other hooks stay as they were.
  InputHooks hooks = inputHooks();
  hooks.turnCheck = checkTimeLimit;  // from now on every wait loop checks the limit
  setInputHooks(hooks);
}

void sessionClockStart() {
  if (callerInfo.dropKind == DropFileKind::PcboardSys && !callerInfo.textDropFile &&
      !callerInfo.pcboardOldLayout && eventLimitsTime()) {
    refreshCurrentTime();
    int16_t toEvent = minutesToEvent();
    if (callerInfo.minutesLeftAtStart > toEvent) {
      callerInfo.minutesLeftAtStart = toEvent;
      eventWarning();
    }
  }
  // The limit then counts only credit granted later; a second call would overwrite the saved
  // figure.
  callerInfo.creditMinutesAtStart = callerInfo.creditMinutes;
  callerInfo.creditMinutes = 0;
}

void oldLayoutMinutesLeft() {
  refreshCurrentTime();
  // Logon at 23:50, now 00:05 and 60 minutes allowed leave 60 - 15 = 45.
  callerInfo.minutesLeftAtStart = static_cast<int16_t>(
      callerInfo.minutesAllowed - wrapDay(minutesOf(currentTime) - minutesOf(callerInfo.logonTime)));
}

int16_t minutesLeft() { return static_cast<int16_t>(callerInfo.minutesLeftAtStart - elapsedMinutes()); }

void checkTimeLimit() {
  int16_t left = minutesLeft();
  // The figure takes two bytes, so the copy must reach past the second one.
  if (callerInfo.dropKind == DropFileKind::PcboardSys && !callerInfo.pcboardOldLayout &&
      pcboardCopy.length > PCB_MINUTES_LEFT + 1) {
    putI16(pcboardCopy.bytes + PCB_MINUTES_LEFT, left);
  }
  // A sum of exactly 0 still goes on; the session ends at -1.
  if (callerInfo.creditMinutes + left < 0) {
    sessionEnded = 1;
    exitReason = TimeExpired;
  }
}

void addCreditMinutes(int16_t minutes) {
  if (callerInfo.dropKind != DropFileKind::PcboardSys) return;
  callerInfo.creditMinutes = addMinutes(callerInfo.creditMinutes, minutes);
  if (eventLimitsTime()) {
    // minutesLeft comes first because it refreshes the currentTime that minutesToEvent reads. With
    // 30 minutes left, 20 of credit and an event in 40, the total of 50 is 10 over, so credit
    // drops to 10.
    int16_t total = addMinutes(minutesLeft(), callerInfo.creditMinutes);
    int16_t limit = minutesToEvent();
    if (total > limit) {
      callerInfo.creditMinutes = static_cast<int16_t>(callerInfo.creditMinutes - (total - limit));
      eventWarning();
    }
  }
}
