// The main menu, to which the caller returns after every action of the
// session, and the information screen.
//
// mainMenu writes in the Intro colour: the welcome line; with giveTime on,
// the daily maximum, the figure credited so far (this session's credit, as
// sessionCredit gives it, plus creditEarnedToday, capped at
// maxDailyTimeCredit) and, at the cap, the notice that no more time will be
// received today; then the four choices. It waits for one key without echo:
// A/a, V/v, I/i, X/x choose; every other key is ignored silently. Neither
// screen changes any state.
#pragma once

#include <cstdint>

enum class MenuChoice : int16_t { Exit = 0, Answer = 1, Results = 2, Information = 3 };

// The caller's choice; Exit also when the session ends during the wait.
MenuChoice mainMenu();
// The figure the menu shows: what the session would credit if the caller
// left now plus what was credited earlier today, capped at the daily maximum.
int16_t creditFigure();
// Compatibility facts and whom to contact, in white; ends with the Enter
// pause and a cleared screen.
void showInformation();
