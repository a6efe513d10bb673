// Names the program must not leave behind if a signal ends it: the lock
// files it holds. A signal handler removes them with async-signal-safe
// calls only (the host path is resolved when the name is held), so a
// checker stopped with Ctrl-C, or a door that crashes, leaves no lock that
// would block the other nodes.
#pragma once

// Holds `path` (resolved now): a slot number, or -1 when the table is full
// (the name is then only not removed on a signal).
int holdName(const char* path);
// Forgets a slot; -1 is ignored.
void releaseHeldName(int slot);
// Removes every held name. Async-signal-safe; for signal handlers.
void removeHeldNamesNow();
