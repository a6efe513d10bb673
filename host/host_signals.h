// Host signals and the controlling terminal's modes.
//
// Signal handlers only set a flag or, for a crash, put the terminal back with
// async-signal-safe calls and die by the same signal: the door sees Ctrl-Break
// at its next delivery point, never inside a handler.
#pragma once

// SIGINT, SIGTERM and SIGHUP become Ctrl-Break (SIGHUP and SIGTERM are a lost
// line instead while a line to the caller is in use); SIGPIPE is ignored (a
// dropped line is seen by the write that fails); crash signals, and every
// other signal that would end the door unasked (SIGUSR1, SIGALRM, ...),
// restore the console's terminal and the caller's line (its modes, its
// descriptor flags, a serial port's DTR and RTS), remove the lock files held,
// and die by the same signal.
void installHostSignals();
bool breakPending();       // a break signal came and was not yet taken
bool takeBreakRequest();   // true once per break signal
// The last of SIGINT, SIGTERM and SIGHUP that came, or 0.
int lastStopSignal();

// The terminal modes as they were before the console took the terminal; put
// back by restoreTerminalModes and by the crash handler.
void saveTerminalModes();
void restoreTerminalModes();
// Whether the console is drawing full-screen, so that a crash also resets the
// colours and shows the cursor again.
void setFullScreenActive(bool active);
