// Poll forms and the form list.
#include "poll/forms.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "door/caller_info.h"
#include "poll/day_stamp.h"
#include "poll/form_file.h"
#include "poll/form_rules.h"
#include "poll/keyed_text_file.h"
#include "poll/settings.h"
#include "poll/terminal_facade.h"
#include "pc/files.h"

// Offers the caller the forms in the working directory and supplies the steps with which screens
// walk a chosen one. chooseForm gets its names from formFileNames, then looks up each form's
// description and closing rules by name. The question helpers instead move one KeyedTextFile
// forward, so they must be called in the order of the form's keys. The helpers read into the
// shared formLine, so a value there lasts only until the next read.
char formLine[FORM_LINE_SIZE];

void formBaseOf(const char* formName, char formBase[FORM_NAME_MAX + 1]) {
  // The last ".": poll.2025.qqq and poll.2026.qqq are two polls, and an 8.3
  // name has only the one dot, so its files keep their names.
  const char* dot = std::strrchr(formName, '.');
  size_t length = dot ? static_cast<size_t>(dot - formName) : std::strlen(formName);
  if (length > static_cast<size_t>(FORM_NAME_MAX)) length = FORM_NAME_MAX;
  std::memcpy(formBase, formName, length);
  formBase[length] = '\0';
}

std::vector<std::string> formFileNames() {
  std::vector<std::string> names;
  for (std::string& name : dosFindFiles("*.qqq"))
    if (name.size() <= static_cast<size_t>(FORM_NAME_MAX)) names.push_back(std::move(name));
  // The directory's own order on the host is hash order: sorted by name
  // regardless of case, a sysop orders the forms by naming them. Names that
  // differ only in case keep a fixed order too.
  auto folded = [](const std::string& s) {
    std::string f = s;
    for (char& c : f)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return f;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    // Equal folded names fall back to the exact bytes, so the order never depends on how the
    // directory was read.
    std::string fa = folded(a), fb = folded(b);
    return fa != fb ? fa < fb : a < b;
  });
  // Cut only after sorting, so the names decide which forms stay; chooseForm's array and its
  // one-digit choice rely on this limit.
  if (names.size() > static_cast<size_t>(MAX_FORMS)) names.resize(MAX_FORMS);
  return names;
}

int16_t choiceCount(const char* value) {
  const char* p = value;
  while (*p && !(*p >= '0' && *p <= '9')) ++p;
  int32_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    // Tested after each digit, so n is at most 32767 before the next multiplication and cannot
    // overflow 32 bits: "32768" reaches 3276, then 32768, and returns 32767.
    if (n > INT16_MAX) return INT16_MAX;
  }
  return static_cast<int16_t>(n);
}

int16_t readChoiceCount(KeyedTextFile& form) {
  if (form.findKey("count") != 0) return 0;
  if (form.readValue(formLine, sizeof formLine) != 0) return 0;
  return choiceCount(formLine);
}

void printBlock(KeyedTextFile& form) {
  // A file line longer than VALUE_PIECE_MAX arrives as several values and so is written on several
  // screen lines.
  while (form.readValue(formLine, sizeof formLine) == 0) {
    terminal.print(formLine);
    terminal.newLine();
  }
}

int showQuestion(KeyedTextFile& form) {
  if (form.findKey("question") != 0) return -1;
  terminal.setColour(settings.color(ColorRole::Question));
  terminal.print("QUESTION:");
  terminal.newLine();
  terminal.newLine();
  printBlock(form);
  terminal.newLine();
  return 0;
}

std::string formDescription(const char* formName) {
  FormFile form(formName);
  if (form.findKey("description") == 0 && form.readValue(formLine, sizeof formLine) == 0) return formLine;
  return formName;
}

int chooseForm(char formName[FORM_NAME_MAX + 1]) {
  terminal.clearScreen();
  terminal.setColour(settings.color(ColorRole::Select));

  char forms[MAX_FORMS][FORM_NAME_MAX + 1];
  int16_t listed = 0;
  DayStamp day = today();
  for (const std::string& name : formFileNames()) {
    // The copy includes the terminating NUL and fits because formFileNames drops longer names.
    std::memcpy(forms[listed], name.c_str(), name.size() + 1);
    ++listed;
    terminal.print("Form ").print(listed).print(": ").print(formDescription(name.c_str()).c_str());
    if (formClosed(readFormRules(name.c_str()), day)) terminal.print(" (closed)");
    terminal.newLine();
  }

  if (listed == 0) {
    terminal.print("No Forms Were Found!");
    terminal.newLine();
    terminal.pause();
    return 0;
  }

  uint16_t key = 0;
  while (!sessionEnded) {
    terminal.newLine();
    terminal.print("Which form? (0 = none) ");
    key = terminal.getKey();
    if (sessionEnded) break;
    // With 3 forms listed, "0" to "3" are accepted; other keys ask again.
    if (key >= '0' && key <= static_cast<uint16_t>('0' + listed)) break;
  }
  if (sessionEnded || key == '0') return 0;
  // Key "2" gives index 1, the second form listed.
  std::strcpy(formName, forms[key - '0' - 1]);
  return -1;
}
