// tallykin-sysop log: the door's log (poll/door_log.h) as the sysop reads
// it, and the check's look at its size.
//
// The log is the file tallykin.var names with #LogFile (tallykin.log by
// default), relative to the door's folder. The door opens it anew for every
// line, so it can be rotated by renaming at any time (logrotate without
// copytruncate); check reports one past DOOR_LOG_LIMIT bytes with the
// stanza for /etc/logrotate.d.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class Findings;

constexpr int64_t DOOR_LOG_LIMIT = 10 * 1024 * 1024;  // 10 MiB

// Writes the log's lines to out, with `since` ("YYYY-MM-DD", or "" for all)
// only the lines dated that day or later. 0, or 1 when the log is off or
// missing or cannot be read (said on err).
int printDoorLog(const std::string& since, std::FILE* out, std::FILE* err);

// The one-line logrotate stanza for the log at absolutePath.
std::string logrotateStanza(const std::string& absolutePath);

// A warning for a log past DOOR_LOG_LIMIT, naming the stanza.
void checkDoorLog(Findings& findings);
