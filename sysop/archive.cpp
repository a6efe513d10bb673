// Archiving a form's answers.
#include "sysop/archive.h"

#include <algorithm>

#include "poll/answer_files.h"
#include "poll/forms.h"
#include "poll/lock_file.h"
#include "pc/files.h"
#include "sysop/results_report.h"

namespace {

// Upper case, because archiveMarkAt raises only the text's letters before it compares.
constexpr char ARCHIVE_MARK[] = ".LCK.";
constexpr size_t DATE_LENGTH = 10;  // YYYY-MM-DD

// ".LCK." at text[at], any case.
bool archiveMarkAt(const std::string& text, size_t at) {
  if (text.size() < at + 5) return false;
  for (size_t i = 0; i < 5; ++i) {
    char c = text[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != ARCHIVE_MARK[i]) return false;
  }
  return true;
}

// Tests the shape only, digits with dashes at offsets 4 and 7: 2026-99-99 passes, 2026-9-9 does
// not.
bool isDate(const std::string& text, size_t at) {
  if (text.size() < at + DATE_LENGTH) return false;
  for (size_t i = 0; i < DATE_LENGTH; ++i) {
    char c = text[at + i];
    if (i == 4 || i == 7 ? c != '-' : c < '0' || c > '9') return false;
  }
  return true;
}

// Gives -1 for a file that cannot be opened or measured and 0 for one without a whole record; the
// division drops a torn tail.
int64_t recordsIn(const std::string& path) {
  DosFile file;
  if (!file.open(path.c_str(), DosAccess::Read)) return -1;
  int64_t size = file.size();
  return size < 0 ? -1 : size / ANSWER_RECORD_SIZE;
}

}  // namespace

std::string archiveName(const std::string& answersName, const std::string& date, int n) {
  std::string name = answersName + "." + date;
  if (n > 1) name += "." + std::to_string(n);
  return name;
}

std::string archivedAnswersName(const std::string& archive) {
  // The last ".LCK." followed by a date; a form's own name may hold dots.
  for (size_t at = archive.size(); at-- > 0;) {
    if (!archiveMarkAt(archive, at)) continue;
    size_t date = at + 5;
    if (!isDate(archive, date)) continue;
    std::string rest = archive.substr(date + DATE_LENGTH);
    // After the date may come nothing, or a dot and digits: FORM1.LCK.2026-12-26.2 leaves ".2" and
    // passes, while "." alone or ".bak" does not.
    bool counted = rest.empty() || (rest.size() > 1 && rest[0] == '.' &&
                                    rest.find_first_not_of("0123456789", 1) == std::string::npos);
    // A mark at position 0 has no form name before it. Refusing it means listArchives can cut four
    // characters off a result and still have a name left.
    if (at == 0 || !counted) return "";
    return archive.substr(0, at + 4);
  }
  return "";
}

int archiveForm(const std::string& fileName, int lockTries, std::FILE* out, std::FILE* err) {
  char formBase[FORM_NAME_MAX + 1];
  formBaseOf(fileName.c_str(), formBase);
  FormFiles files(formBase);
  LockFile lock(files.lock);
  // Lookup, count and rename all run under this one lock, so the count printed belongs to the file
  // that was moved.
  if (lock.acquire(lockTries) != 0) {
    std::fprintf(err, "tallykin-sysop: %s stayed locked; nothing was moved (see tallykin-sysop locks)\n", files.lock);
    return 1;
  }
  std::vector<std::string> found = dosFindFiles(files.answers);
  if (found.empty()) {
    lock.release();
    std::fprintf(out, "%s: no answers to archive\n", fileName.c_str());
    return 0;
  }
  const std::string answers = found.front();  // the folder's own spelling
  int64_t records = recordsIn(answers);
  const std::string date = dateText(today());
  std::string target;
  bool moved = false;
  // A name taken by an earlier archive of the same day is never replaced.
  for (int n = 1; n < 1000 && !moved; ++n) {
    target = archiveName(answers, date, n);
    if (dosNameExists(target.c_str())) continue;
    moved = dosRenameNoReplace(answers.c_str(), target.c_str());
    if (!moved && !dosNameExists(target.c_str())) break;
  }
  const std::string why = moved ? "" : dosLastErrorText();
  lock.release();
  if (!moved) {
    std::fprintf(err, "tallykin-sysop: %s could not be moved aside (%s); nothing was changed\n", answers.c_str(),
                 why.c_str());
    return 1;
  }
  std::fprintf(out, "%s: %lld answer%s moved to %s; the form starts afresh\n", fileName.c_str(),
               static_cast<long long>(records), records == 1 ? "" : "s", target.c_str());
  return 0;
}

int listArchives(std::FILE* out) {
  std::vector<std::string> archives;
  // The pattern also lets names such as FORM1.LCK.bak through; archivedAnswersName drops those
  // without a date.
  for (const std::string& name : dosFindFiles("*.LCK.*"))
    if (!archivedAnswersName(name).empty()) archives.push_back(name);
  // Year-first dates sort as text, so one form's archives come out day by day; within a day .10
  // comes before .2.
  std::sort(archives.begin(), archives.end());
  if (archives.empty()) {
    std::fputs("no archives\n", out);
    return 0;
  }
  for (const std::string& name : archives) {
    std::string answers = archivedAnswersName(name);
    // Swaps the four characters of .LCK for the form's extension: FORM1.LCK gives FORM1.qqq.
    std::string form = answers.substr(0, answers.size() - 4) + ".qqq";
    std::vector<std::string> forms = dosFindFiles(form.c_str());
    int64_t records = recordsIn(name);
    std::fprintf(out, "%-32s %8lld answer%s  form %s\n", name.c_str(), static_cast<long long>(records),
                 records == 1 ? " " : "s", forms.empty() ? (form + " (gone)").c_str() : forms.front().c_str());
  }
  return 0;
}
