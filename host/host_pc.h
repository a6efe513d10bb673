// The emulated PC on a Linux host.
//
// Constructing a HostPc puts the door on the host: the system clock, the
// controlling terminal as the sysop's screen and keyboard (ncursesw, CP437
// drawn as Unicode, PC attributes as colours), and the signals. Without a
// terminal on standard input and output the console is headless: the grid
// exists and nothing is drawn. The terminal is given back as it was on every
// way out: the destructor, exit(), a fatal signal, an uncaught exception.
//
// Signals only set flags that the PC turns into interrupts at the next
// delivery point: SIGINT (Ctrl-C at the console) is Ctrl-Break; SIGTERM and
// SIGHUP (the sysop's terminal went away) are taken as Ctrl-Break too, so the
// session winds down through its normal exit.
//
// TALLYKIN_SCREEN_DUMP=<file> in the environment writes the local screen as
// UTF-8 text to that file when the program ends (for headless runs and tests).
#pragma once

class HostPc {
 public:
  HostPc();
  ~HostPc();
  HostPc(const HostPc&) = delete;
  HostPc& operator=(const HostPc&) = delete;
};
