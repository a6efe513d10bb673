// The first screen of every session: the sysop's ANSI picture tallykin.ans
// for a caller with ANSI (a missing picture leaves a cleared screen), a plain
// two-line title otherwise; then the caller presses Enter. No colour is set:
// the settings are not read yet.
#pragma once

void showTitle();
