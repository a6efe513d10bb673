// The line chosen for this run.
#include "pc/line_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Keeps one line choice for the whole process and answers questions about its text. The validator
// and the stdio test share the same prefixes and number parser, so a new form has to be added to
// both. chooseLine stores what it is given without checking it, so callers validate first.
std::string chosen;
bool anyChosen = false;

// A descriptor number: digits only, 0 to 65535.
bool descriptorNumber(const char* text, int* out) {
  if (*text == '\0') return false;
  long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // Checked after each digit, so value stays at or below 655359 and cannot overflow, however
    // long the text.
    if (value > 65535) return false;
  }
  if (out) *out = static_cast<int>(value);
  return true;
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

bool lineChoiceValid(const char* value) {
  if (!value) return false;
  if (std::strcmp(value, "stdio") == 0 || std::strcmp(value, "telnet:stdio") == 0) return true;
  if (startsWith(value, "fd:")) return descriptorNumber(value + 3, nullptr);
  if (startsWith(value, "telnet:")) return descriptorNumber(value + 7, nullptr);
  if (startsWith(value, "telnet-host:")) return descriptorNumber(value + 12, nullptr);
  return value[0] == '/' && value[1] != '\0';
}

void chooseLine(const char* value) {
  anyChosen = value != nullptr;
  chosen = value ? value : "";
}

// The pointer refers to the stored string, so it holds only until the next chooseLine.
const char* chosenLine() { return anyChosen ? chosen.c_str() : nullptr; }

bool lineDescriptorOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) >= 0; }

bool chosenLineIsStdio() {
  if (!anyChosen) return false;
  const char* v = chosen.c_str();
  if (std::strcmp(v, "stdio") == 0 || std::strcmp(v, "telnet:stdio") == 0) return true;
  int fd = -1;
  const char* number = startsWith(v, "fd:") ? v + 3 : startsWith(v, "telnet:") ? v + 7
                       : startsWith(v, "telnet-host:")                     ? v + 12
                                                                           : nullptr;
  // Compared as a number, so "fd:01" counts as standard output; a device path leaves number null
  // and gives false.
  return number && descriptorNumber(number, &fd) && (fd == STDIN_FILENO || fd == STDOUT_FILENO);
}
