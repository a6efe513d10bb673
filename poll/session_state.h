// The session's counts of polls answered and credit, shared by the session
// flow (which changes them) and the main menu (which shows them). All 16-bit,
// 0 at program start; nothing survives the process.
#pragma once

#include <cstdint>

extern int16_t answeredThisSession;  // 1 once answers were saved in a way that earns credit
extern int16_t pollsAnswered;        // polls saved that way this session
extern int16_t creditEarnedToday;    // minutes credited today before this session
extern int16_t fileErrorStop;        // -1 once a lock file could not be taken

// The minutes that this session's answers earn before the daily cap: minutes
// times pollsAnswered with perPoll, minutes once without; 0 while nothing
// earning credit was answered. Held within 16 bits rather than wrapped.
int16_t sessionCredit();

void resetSessionState();  // program-start values (tests)
