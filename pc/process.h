// Facts about this program and the machine it runs on, for a node lock that
// must say who made it: the host's name, the process's id, whether a process
// of this host still runs, and the calendar time in seconds.
#pragma once

#include <cstdint>
#include <string>

// The host's name (gethostname), at most 64 characters, with every blank
// and control character made "?" so that it stays one word on a line.
std::string thisHostName();
int64_t thisProcessId();
// Whether a process of that id runs on this host. A process that runs
// under another user still counts as running.
bool processRunning(int64_t pid);
// Seconds since 1970-01-01 00:00 UTC on the host's clock.
int64_t unixSeconds();
