// Reading the door's log.
#include "sysop/log_view.h"

#include <unistd.h>

#include "poll/door_log.h"
#include "pc/files.h"
#include "sysop/check.h"

namespace {

// The log's path as the door would write it (#LogFile, or the default).
std::string logPath() {
  // doorLogPath() is asked only after openDoorLog() has run. Both callers take an empty path to
  // mean that logging is off.
  openDoorLog();
  return doorLogPath();
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  // When the current folder cannot be determined the path comes back as given, still relative.
  if (!getcwd(here, sizeof here)) return path;
  return std::string(here) + "/" + path;
}

}  // namespace

int printDoorLog(const std::string& since, std::FILE* out, std::FILE* err) {
  std::string path = logPath();
  if (path.empty()) {
    std::fputs("tallykin-sysop: the log is off (#LogFile:off in tallykin.var)\n", err);
    return 1;
  }
  DosFile file;
  if (!file.open(path.c_str(), DosAccess::Read)) {
    std::fprintf(err, "tallykin-sysop: no log %s here (%s)\n", path.c_str(),
                 dosNameExists(path.c_str()) ? "it cannot be read" : "no session has written it yet");
    return 1;
  }
  // Lines are read in blocks and passed on whole; a dated line is judged by
  // its first ten characters, which sort as the dates do.
  std::string pending;
  char block[65536];
  // Without a date everything is kept from the start. With one, lines before the first dated line
  // are dropped, and an undated line follows the verdict on the last dated line above it.
  bool keep = since.empty();
  auto flushLine = [&](const std::string& line) {
    // With since "2024-03-05", a line starting "2024-03-04" compares below it and switches keep
    // off; "2024-03-05" compares equal and switches it on.
    if (!since.empty() && line.size() >= 10 && line[4] == '-' && line[7] == '-') keep = line.compare(0, 10, since) >= 0;
    if (keep) std::fwrite(line.data(), 1, line.size(), out);
  };
  for (int32_t n; (n = file.read(block, sizeof block)) > 0;) {
    pending.append(block, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1)
      flushLine(pending.substr(start, lf + 1 - start));
    // The unfinished line at the end of a block stays in pending, so its date is judged only once
    // the line is whole.
    pending.erase(0, start);
  }
  if (!pending.empty()) flushLine(pending + "\n");
  return std::fflush(out) == 0 ? 0 : 1;
}

std::string logrotateStanza(const std::string& absolutePath) {
  return absolutePath + " { monthly compress missingok notifempty }";
}

void checkDoorLog(Findings& findings) {
  std::string path = logPath();
  if (path.empty()) return;
  DosFile file;
  // A log that is absent or cannot be opened gives no finding here.
  if (!file.open(path.c_str(), DosAccess::Read)) return;
  int64_t size = file.size();
  if (size <= DOOR_LOG_LIMIT) return;
  findings.warn(path, 0,
                "the log has grown to " + std::to_string(size / (1024 * 1024)) + " MiB, past " +
                    std::to_string(DOOR_LOG_LIMIT / (1024 * 1024)) +
                    " MiB; have logrotate rotate it with this line in /etc/logrotate.d/tallykin: " +
                    logrotateStanza(absolute(path)));
}
