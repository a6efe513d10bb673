// The session clock: the door's clock texts, the minutes the caller has left,
// the time limit, the trim before a PCBoard event, and time credit.
//
// Minutes are counted by clock-minute boundaries, not 60-second spans: a door
// started at 10:00:59 has used one minute at 10:01:00. Differences of times of
// day are taken modulo 1440, so a session crosses midnight. All minute figures
// are 16-bit signed. Main flow only; the tick watchdog may set sessionEnded
// and exitReason meanwhile, and whoever writes exitReason last decides the
// exit message.
#pragma once

#include <cstdint>

extern char startDate[9];    // MM/DD/YY
extern char currentTime[9];  // HH:MM:SS, refreshed by every elapsed-time computation
extern char startTime[9];    // HH:MM:SS, the door's start

// Minutes after midnight of a text HH:MM or HH:MM:SS.
int16_t minutesOf(const char* time);

// Records the start and installs checkTimeLimit as the input layer's turn check.
void clockStart();
void refreshCurrentTime();   // currentTime := the time of day now
// Trims minutesLeftAtStart before a non-sliding PCBoard event, then moves the
// drop file's credit into creditMinutesAtStart.
void sessionClockStart();
// Older PCBoard layout: minutes left from minutesAllowed and logonTime.
void oldLayoutMinutesLeft();
int16_t minutesLeft();       // not counting credit
// Ends the session (TimeExpired) once credit plus minutes left is below 0;
// keeps offset 109 of the PCBoard copy current.
void checkTimeLimit();
// PCBoard system files only: credits minutes, trimmed before an event.
void addCreditMinutes(int16_t minutes);
