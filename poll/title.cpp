// Title screen.
#include "poll/title.h"

#include "door/caller_info.h"
#include "poll/terminal_facade.h"

// Shows an opening picture or, without ANSI, two text lines set four line breaks down, then pauses
// in both cases before returning.
void showTitle() {
  if (callerTerminal.ansi) {
    terminal.clearScreen();
    terminal.showFile("tallykin.ans");
  } else {
    for (int i = 0; i < 4; ++i) terminal.newLine();
    terminal.print("TALLYKIN V1.08");
    terminal.newLine();
    terminal.print("On-line opinion polls: answer a form, see what everyone thinks.");
    terminal.newLine();
  }
  terminal.pause();
}
