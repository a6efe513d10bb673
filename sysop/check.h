// tallykin-sysop check: reads tallykin.var, every *.qqq, the answer files and
// tallykin.dat as the door would, and reports what the door would ignore,
// cut, pass over or trip on, one finding per line:
//   FILE:LINE: warning: text      (LINE 0: the file as a whole)
//   FILE:record N: error: text    (answer files and tallykin.dat)
// then a summary line. A warning is something the door works around
// (a misspelt key, a value out of range, a question that cannot be
// answered); an error is damage (a torn answer file, records no caller can
// have written, a tallykin.dat the record-file library refuses) or a file
// that cannot be read. Exit status: 0 clean, 1 warnings, 2 errors.
// Data files are read under their lock files; nothing is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class Severity { Warning, Error };

struct Finding {
  std::string file;
  std::string where;  // "12", "record 3", or "" for the file as a whole
  Severity severity = Severity::Warning;
  std::string text;
};

class Findings {
 public:
  void warn(const std::string& file, int32_t line, const std::string& text) { add(file, line, Severity::Warning, text); }
  void error(const std::string& file, int32_t line, const std::string& text) { add(file, line, Severity::Error, text); }
  void record(const std::string& file, int64_t record, Severity severity, const std::string& text) {
    list.push_back({file, "record " + std::to_string(record), severity, text});
  }
  int status() const;  // 0, 1 or 2

  std::vector<Finding> list;

 private:
  void add(const std::string& file, int32_t line, Severity severity, const std::string& text) {
    list.push_back({file, line > 0 ? std::to_string(line) : "", severity, text});
  }
};

// A keyed text file as the door's reader sees it: every key line in order
// with its values, each with its line.
struct KeyOutline {
  std::string name;   // as written
  std::string lower;  // ASCII lower case, for comparing
  int32_t line = 0;
  std::vector<std::pair<std::string, int32_t>> values;
};
// False when the file cannot be opened.
bool readOutline(const char* path, std::vector<KeyOutline>& keys);
std::string lowerAscii(std::string text);
// The known name closest to a misspelt one (at most two edits), or "".
std::string closestName(const std::string& name, const std::vector<std::string>& known);

// What the form walk found, for the answer-file check: each question's
// number of choices, empty when callers are asked nothing.
struct FormShape {
  std::string fileName;
  std::vector<int16_t> choices;
};

void checkSettings(Findings& findings);
// A form's #Charset and its bytes: characters a UTF-8 form cannot show, or a
// form without the key that is UTF-8 all the same.
void checkFormCharset(const std::string& name, const std::vector<KeyOutline>& keys, Findings& findings);
std::vector<FormShape> checkForms(Findings& findings);
void checkAnswerFiles(const std::vector<FormShape>& forms, Findings& findings);
void checkUserDays(Findings& findings);
// A lock file this old was left by a node that stopped: no node holds one
// for more than a few file operations.
constexpr int64_t STALE_LOCK_SECONDS = 60;
// Each such lock file, with its age.
void checkLockFiles(Findings& findings);

// All of the above on the current directory, the findings and the summary
// written to out; returns the exit status.
int runCheck(std::FILE* out);
