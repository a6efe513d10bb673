// Process and host facts on POSIX.
#include "pc/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

std::string thisHostName() {
  char name[256] = {};
  // The last byte of the zeroed buffer is held back, so a truncated name still ends in NUL.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "?";
  std::string out(name);
  if (out.size() > 64) out.resize(64);
  // Compared unsigned, or bytes from 0x80 up could count as negative and become "?".
  for (char& c : out)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) c = '?';
  return out;
}

int64_t thisProcessId() { return static_cast<int64_t>(getpid()); }

bool processRunning(int64_t pid) {
  // kill() reads 0 and negatives as process groups; an id too wide for pid_t would name another
  // process.
  if (pid <= 0 || static_cast<int64_t>(static_cast<pid_t>(pid)) != pid) return false;
  // Signal 0 checks without delivering anything.
  if (kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;  // there, but another user's
}

int64_t unixSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
