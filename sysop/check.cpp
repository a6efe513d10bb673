// The checker's common parts and its report.
#include "sysop/check.h"

#include <algorithm>

#include "poll/keyed_text_file.h"
#include "sysop/log_view.h"
#include "sysop/text_encoding.h"
#include "pc/files.h"

// Changes A to Z only, whatever the locale; bytes past 127 stay as they are.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

namespace {

// Counts the fewest insertions, deletions and substitutions that turn a into b, keeping one row of
// the table. Before pass i, row[j] is the distance from the first i-1 characters of a to the first
// j of b.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      // In order: drop a character of a, add one of b, or pair the two, which is free when they
      // match. "colr" to "color" gives 1, the added o.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

int Findings::status() const {
  int worst = 0;
  for (const Finding& f : list) worst = std::max(worst, f.severity == Severity::Error ? 2 : 1);
  return worst;
}

bool readOutline(const char* path, std::vector<KeyOutline>& keys) {
  keys.clear();
  KeyedTextFile file(path);
  char name[KEY_NAME_MAX + 1];
  char value[VALUE_BUFFER_SIZE];
  bool any = false;
  while (file.findAnyKey(name) == 0) {
    any = true;
    KeyOutline key;
    key.name = name;
    key.lower = lowerAscii(name);
    // Taken before the values are read, since reading them moves the file's line number on.
    key.line = file.lineNumber();
    while (file.readValue(value, sizeof value) == 0) key.values.emplace_back(value, file.lineNumber());
    keys.push_back(std::move(key));
  }
  if (any) return true;
  DosFile probe;  // an empty file and one without keys are readable
  return probe.open(path, DosAccess::Read);
}

std::string closestName(const std::string& name, const std::vector<std::string>& known) {
  std::string best;
  // Starting at 3 with a strict comparison admits two edits at most, and of equally close names
  // the first in known wins.
  size_t bestDistance = 3;
  for (const std::string& k : known) {
    size_t d = editDistance(lowerAscii(name), lowerAscii(k));
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

int runCheck(std::FILE* out) {
  Findings findings;
  if (dosFindFiles("*.qqq").empty() && !dosNameExists("tallykin.var") && !dosNameExists("tallykin.dat") &&
      dosFindFiles("*.lck").empty()) {
    // Nothing the door would read or has written: most likely the wrong folder.
    findings.error(".", 0, "no forms (*.qqq), no tallykin.var and no data files here; this is no door folder "
                           "(-C DIR names one)");
  }
  checkLockFiles(findings);
  checkSettings(findings);
  // Must come before the answer files, which are judged against the choices found here.
  std::vector<FormShape> forms = checkForms(findings);
  checkAnswerFiles(forms, findings);
  checkUserDays(findings);
  checkDoorLog(findings);

  int errors = 0, warnings = 0;
  for (const Finding& f : findings.list) {
    bool error = f.severity == Severity::Error;
    (error ? errors : warnings) += 1;
    // An empty where drops its colon too: "FORM1.QQQ:12: warning: ..." against "FORM1.QQQ:
    // warning: ...".
    std::fprintf(out, "%s:%s%s %s: %s\n", cp437ToLocale(f.file).c_str(), f.where.c_str(), f.where.empty() ? "" : ":",
                 error ? "error" : "warning", cp437ToLocale(f.text).c_str());
  }
  std::fprintf(out, "check: %d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s", warnings,
               warnings == 1 ? "" : "s");
  return findings.status();
}
