// tallykin-sysop locks: the door's lock files (every *.SEM, guarding a
// form's answer file, and tallykin.lck, guarding tallykin.dat) with their age,
// and, asked to, the removal of those older than a given number of seconds.
//
// A node holds a lock for a few file operations, milliseconds; a lock file
// that is minutes old was left by a node that died, and blocks its data file
// until someone removes it. A lock that names its maker (poll/lock_file.h) is
// listed with it, and one whose maker ran on this host and no longer runs is
// removed at once, whatever its age. Nothing else is ever removed: the answer files
// FORMn.LCK share the extension of tallykin.lck but are data.
//
// Between judging a lock old and removing it, its owner could release it and
// another node take it afresh; the lock is therefore looked at again just
// before the removal, and left when it is no longer the same file or no
// longer that old.
#pragma once

#include <cstdint>
#include <cstdio>

// Lists the locks on out; with clearOlderThan >= 0, removes those older than
// that many seconds and says which. Returns 0, or 1 when a removal failed.
int runLocks(int64_t clearOlderThan, std::FILE* out);
