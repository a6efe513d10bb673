// Names the program must not leave behind if a signal ends it: the lock
// files it holds. A signal handler removes them with async-signal-safe
// calls only (the host path is resolved when the name is held), so a
// checker stopped with Ctrl-C, or a door that crashes, leaves no lock that
// would block the other nodes.
#pragma once

#include <signal.h>

// Holds `path` (resolved now): a slot number, or -1 when the table is full
// (the name is then only not removed on a signal).
int holdName(const char* path);
// Forgets a slot; -1 is ignored.
void releaseHeldName(int slot);
// Removes every held name. Async-signal-safe; for signal handlers.
void removeHeldNamesNow();

// While one lives, the termination signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// wait: a lock file is made and held, or removed and forgotten, as one step,
// so a signal never finds it made but not held (left behind) or removed but
// still held (the handler would remove the next node's lock of that name).
class SignalsHeldBack {
 public:
  SignalsHeldBack();
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t before_;
};
