// Main menu and information screen.
#include "poll/main_menu.h"

#include "door/caller_info.h"
#include "door/minutes.h"
#include "poll/session_state.h"
#include "poll/settings.h"
#include "poll/terminal_facade.h"

namespace {

constexpr int16_t INFORMATION_COLOUR = 15;  // white, whatever the settings

const char* const COMPATIBILITY[] = {
    "    TALLYKIN runs with all of its features on PCBoard versions 12.0",
    "  through 14.x, on GAP, and on other BBS software that writes DOOR.SYS.",
    "  Except for giving callers additional time on line, it works just as",
    "  well with any BBS software that writes DORINFOx.DEF or GENERIC.SYS:",
    "  polls, answers and results are the same there.",
};
const char* const CONTACT[] = {
    "    Questions about TALLYKIN, or an idea for a new poll? Leave a",
    "  message for the sysop of this board, who runs the door here and",
    "  writes its polls.",
};

// Each line followed by a new line.
void printLines(const char* const* lines, int count) {
  // The pointer carries no length, so count must match the array: a larger one would read past its
  // end, a smaller one would drop lines.
  for (int i = 0; i < count; ++i) {
    terminal.print(lines[i]);
    terminal.newLine();
  }
}

}  // namespace

// Includes what this session has earned so far, so the figure can rise after a poll although
// nothing is handed over until grantCredit runs at the end. With 25 minutes from earlier today, 10
// from this session and a maximum of 30, the sum 35 is cut to 30.
int16_t creditFigure() {
  int16_t figure = addMinutes(sessionCredit(), creditEarnedToday);
  return figure > settings.maxDailyTimeCredit ? settings.maxDailyTimeCredit : figure;
}

MenuChoice mainMenu() {
  terminal.clearScreen();
  terminal.setColour(settings.color(ColorRole::Intro));
  terminal.print("Welcome to TALLY KIN! (10/28/91)");
  for (int i = 0; i < 3; ++i) terminal.newLine();

  // For a DOOR32.SYS caller giveTime is 0 whatever tallykin.var says, so no credit is promised
  // there.
  if (settings.giveTime == 1) {
    terminal.print("Maximum daily time credits: ").print(settings.maxDailyTimeCredit);
    terminal.newLine();
    int16_t figure = creditFigure();
    terminal.print("Time credits earned today:  ").print(figure);
    terminal.newLine();
    // Equality is enough, because creditFigure never returns more than the maximum.
    if (figure == settings.maxDailyTimeCredit) {
      terminal.print("While you still may answer polls, you will receive no more time today.");
      terminal.newLine();
    }
    terminal.newLine();
  }

  terminal.print("Do you wish to:");
  terminal.newLine();
  terminal.newLine();
  const char* const choices[] = {"X) Exit back to BBS", "A) Add your opinion!", "V) View poll results.",
                                 "I) Get information about TALLYKIN"};
  printLines(choices, 4);
  terminal.newLine();
  terminal.print("Your selection: ");

  while (!sessionEnded) {
    uint16_t key = terminal.getKey();
    // getKey gives 1 when the session ends during the wait; that is not a key, so the loop is left
    // before the switch.
    if (sessionEnded) break;
    switch (key) {
      case 'A': case 'a': return MenuChoice::Answer;
      case 'V': case 'v': return MenuChoice::Results;
      case 'I': case 'i': return MenuChoice::Information;
      case 'X': case 'x': return MenuChoice::Exit;
      default: break;
    }
  }
  // Reached only once the session has ended. Exit makes runSession leave its loop as if the caller
  // had chosen X.
  return MenuChoice::Exit;
}

void showInformation() {
  terminal.clearScreen();
  terminal.setColour(INFORMATION_COLOUR);
  terminal.newLine();
  printLines(COMPATIBILITY, 5);
  terminal.newLine();
  printLines(CONTACT, 3);
  terminal.newLine();
  // The menu clears the screen as it opens, so without this wait the text would vanish unread.
  terminal.pause();
  terminal.clearScreen();
}
