// Session counts.
#include "poll/session_state.h"

#include "door/minutes.h"
#include "poll/settings.h"

int16_t answeredThisSession;
int16_t pollsAnswered;
int16_t creditEarnedToday;
int16_t fileErrorStop;

int16_t sessionCredit() {
  if (answeredThisSession != 1) return 0;
  // Multiplied in 32 bits, then passed through addMinutes with 0 just for its limit: 3 polls at 10
  // minutes give 30, 2 at 20000 give 32767.
  if (settings.perPoll == 1) return addMinutes(int32_t{settings.minutes} * pollsAnswered, 0);
  return settings.minutes;
}

void resetSessionState() {
  answeredThisSession = 0;
  pollsAnswered = 0;
  creditEarnedToday = 0;
  fileErrorStop = 0;
}
