// The door's log. See door_log.h.
#include "poll/door_log.h"

#include <cstdio>
#include <cstring>

#include "door/caller_info.h"
#include "poll/keyed_text_file.h"
#include "poll/lock_file.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/files.h"

namespace {

// Builds one text line per event and appends it to the log. Two strings are shared by the
// functions here: the path, where empty means no log, and the text of the first failed write.
// openDoorLog chooses the path from the settings, logEvent puts date, time and node ahead of the
// details, and logLockBusy collects what is known of a lock and passes it to logEvent.
std::string logPath = DOOR_LOG_FILE;
std::string firstFailure;

// ASCII lower case of a word, for the "off" value.
bool isWord(const char* text, const char* word) {
  while (*text == ' ' || *text == '\t') ++text;
  for (; *word; ++text, ++word) {
    char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *word) return false;
  }
  while (*text == ' ' || *text == '\t') ++text;
  return *text == '\0';
}

std::string trimmed(const char* text) {
  std::string s = text;
  size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

std::string toUtf8(const std::string& cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    char glyph[5];
    cp437ToUtf8(c, glyph);
    out += glyph;
  }
  return out;
}

}  // namespace

void openDoorLog() {
  // Set before the settings are read, so each early return below leaves the default in force.
  logPath = DOOR_LOG_FILE;
  char value[VALUE_BUFFER_SIZE];
  const char* const keys[] = {"LogFile"};
  char* const values[] = {value};
  KeyedTextFile settingsFile("tallykin.var");
  if (settingsFile.readKeys(keys, values, 1, sizeof value) != 1) return;
  std::string given = trimmed(value);
  if (given.empty()) return;
  // isWord skips blanks and ignores case, so " OFF " empties the path, and logEvent then returns
  // at once.
  logPath = isWord(value, "off") || isWord(value, "none") ? "" : given;
}

const std::string& doorLogPath() { return logPath; }

std::string logQuoted(const std::string& text) {
  std::string out = "\"";
  // Without the cast, a signed char would make PC bytes from 0x80 up negative, hence below 0x20,
  // and accented letters would become '?'.
  for (char c : text) out += (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  return out + "\"";
}

void logEvent(const char* event, const std::string& details) {
  if (logPath.empty()) return;
  DosDate date = dosGetDate();
  DosTime time = dosGetTime();
  std::string node = trimmed(callerInfo.nodeNumber);
  char head[64];
  std::snprintf(head, sizeof head, "%04d-%02u-%02u %02u:%02u:%02u node %s ", date.year, date.month, date.day, time.hour,
                time.minute, time.second, node.empty() ? "-" : node.c_str());
  std::string line = head;
  line += event;
  if (!details.empty()) {
    line += ' ';
    line += toUtf8(details);
  }
  line += '\n';

  // The append comes first in the condition, so it is tried for every line; only the storing of
  // the text depends on firstFailure being empty.
  if (!dosAppend(logPath.c_str(), line.data(), static_cast<uint32_t>(line.size())) && firstFailure.empty())
    firstFailure = "the log " + logPath + " could not be written (" + dosLastErrorText() + "); the door went on without it";
}

void logLockBusy(const char* lockName) {
  int64_t age = 0;
  std::string details = "file=" + std::string(lockName);
  if (dosFileAge(lockName, age))
    details += " age=" + std::to_string(age) + "s";
  else
    details += " age=gone";
  LockMaker maker;
  if (readLockMaker(lockName, maker) && maker.known)
    details += " maker=" + logQuoted(maker.host) + " pid=" + std::to_string(maker.pid);
  logEvent("lock-busy", details);
}

const std::string& doorLogFailure() { return firstFailure; }

void resetDoorLog() {
  logPath = DOOR_LOG_FILE;
  firstFailure.clear();
}
