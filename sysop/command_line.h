// tallykin-sysop: the sysop's command beside the door, working on a door
// directory (the current one, or -C DIR).
//
//   tallykin-sysop [-C DIR] results [FORM...] [--format F] [-o FILE]
//   tallykin-sysop [-C DIR] check
//   tallykin-sysop check --shared DIR     (see shared_probe.h)
//   tallykin-sysop [-C DIR] locks [--clear-older-than SECONDS]
//   tallykin-sysop --help | --version
//
// Exit status of check: 0 clean, 1 warnings, 2 errors (see check.h). Otherwise: 0 done; 1 the work could not be done (a form missing, a lock
// held too long, an output file not written); 2 bad arguments, after a
// one-line error and the usage on standard error.
#pragma once

// The whole program; returns the exit status.
int sysopMain(int argc, char** argv);
