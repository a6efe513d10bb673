// Checking tallykin.var the way readSettings reads it: each key looked up
// from the start, its first value cut to the settings' buffer.
#include <cstring>

#include "poll/settings.h"
#include "sysop/check.h"
#include "pc/files.h"

namespace {

// Reports each line of the settings file that the door would ignore, cut or replace by a default.
// checkSettings resets the shared settings to their defaults and copies them, then takes the keys
// in file order. Unknown and repeated keys end with a warning; the first use of each table key
// goes to checkValue, which judges it by kindOf and names the default that initialOf looks up.
// Table indexes tie these steps together, so SETTING_KEYS must keep its colours first.
constexpr char FILE_NAME[] = "tallykin.var";
// Keys of tallykin.var read outside the settings table: the door log's
// (door_log.h), which takes any text.
constexpr char LOG_KEY[] = "LogFile";

enum class Kind { Colour, Flag, Minutes };

// Anything past the colours that is not one of the two minute keys counts as a flag, so a new
// numeric key has to be named here.
Kind kindOf(int index) {
  if (index < COLOR_ROLES) return Kind::Colour;
  std::string key = SETTING_KEYS[index];
  return key == "Minutes" || key == "MaxDailyTimeCredit" ? Kind::Minutes : Kind::Flag;
}

std::string quoted(const std::string& value) { return "\"" + value + "\""; }

// True when a number starts the text after blanks and one optional sign: " -5" passes, "+" and
// "x5" do not. On all-blank text i is npos, which fails the size test before value is indexed.
bool hasDigit(const std::string& value) {
  size_t i = value.find_first_not_of(" \t");
  if (i != std::string::npos && (value[i] == '+' || value[i] == '-')) ++i;
  return i < value.size() && value[i] >= '0' && value[i] <= '9';
}

void checkValue(Findings& findings, int index, const KeyOutline& key, int16_t initial) {
  const std::string name = SETTING_KEYS[index];
  if (key.values.empty()) {
    findings.warn(FILE_NAME, key.line, "#" + name + " has no value; the door keeps " + std::to_string(initial));
    return;
  }
  std::string value = key.values.front().first;
  // The value may stand on a later line than its key, so warnings about it point to its own line.
  int32_t line = key.values.front().second;
  if (value.size() > static_cast<size_t>(SETTING_VALUE_MAX)) {
    findings.warn(FILE_NAME, line,
                  "#" + name + " value is cut to " + std::to_string(SETTING_VALUE_MAX) + " characters: " +
                      quoted(value.substr(0, SETTING_VALUE_MAX)));
    // From here on the text is judged as cut, since that is all the door sees of it.
    value.resize(SETTING_VALUE_MAX);
  }
  // The flag test below needs this return: strchr also finds the terminating zero, so an empty
  // value would pass as Y or N.
  if (value.empty()) {
    findings.warn(FILE_NAME, line, "#" + name + " has no value; the door keeps " + std::to_string(initial));
    return;
  }
  int32_t n = settingNumber(value.c_str());
  switch (kindOf(index)) {
    case Kind::Colour:
      if (n < 1 || n > 15)
        findings.warn(FILE_NAME, line,
                      "#" + name + " " + quoted(value) + " is not a colour 1..15; the door keeps " +
                          std::to_string(initial));
      break;
    case Kind::Flag:
      // Only the first letter counts, so "Yes" and "nope" are both accepted.
      if (std::strchr("YyNn", value[0]) == nullptr)
        findings.warn(FILE_NAME, line,
                      "#" + name + " " + quoted(value) + " is neither Y nor N; the door leaves it " +
                          (initial ? "on" : "off"));
      break;
    case Kind::Minutes:
      // Text without a number is told apart from a real 0 here. Of the numbers, -5 is reported as
      // taken for 0 and 40000 as 32767.
      if (!hasDigit(value))
        findings.warn(FILE_NAME, line, "#" + name + " " + quoted(value) + " is no number; the door takes 0");
      else if (n < 0 || n > INT16_MAX)
        findings.warn(FILE_NAME, line,
                      "#" + name + " " + quoted(value) + " is out of 0..32767; the door takes " +
                          std::to_string(n < 0 ? 0 : INT16_MAX));
      break;
  }
}

// The fields must stand in the order of SETTING_KEYS after the colours; the first key past them
// reads giveTime. A key added to the table needs its field here too, or the index runs past the
// array.
int16_t initialOf(const Settings& s, int index) {
  if (index < COLOR_ROLES) return s.colors[index];
  const int16_t fields[] = {s.giveTime,    s.perPoll,            s.minutes,     s.allowEdit,
                            s.timeForEdit, s.maxDailyTimeCredit, s.useRealNames};
  return fields[index - COLOR_ROLES];
}

}  // namespace

void checkSettings(Findings& findings) {
  std::vector<KeyOutline> keys;
  if (!readOutline(FILE_NAME, keys)) {
    if (dosNameExists(FILE_NAME)) findings.error(FILE_NAME, 0, "cannot be read; the door uses its built-in settings");
    return;  // no file: the built-in settings, as intended
  }
  // Overwrites the global settings, which stay at their defaults afterwards; the copy supplies the
  // values quoted in the warnings.
  resetSettings();
  const Settings initial = settings;
  std::vector<std::string> known(SETTING_KEYS, SETTING_KEYS + SETTING_KEY_COUNT);
  // Added so that a misspelt LogFile gets a suggestion too.
  known.push_back(LOG_KEY);
  // Line of each key's first use, with 0 for a key not met yet.
  std::vector<int32_t> firstLine(SETTING_KEY_COUNT, 0);
  bool anyKnown = false;

  for (const KeyOutline& key : keys) {
    if (key.name.empty()) {
      findings.warn(FILE_NAME, key.line, "\"#\" without a key name; the door ignores the line");
      continue;
    }
    if (key.lower == lowerAscii(LOG_KEY)) {
      anyKnown = true;
      continue;
    }
    int index = -1;
    for (int i = 0; i < SETTING_KEY_COUNT; ++i)
      if (lowerAscii(SETTING_KEYS[i]) == key.lower) index = i;
    if (index < 0) {
      std::string near = closestName(key.name, known);
      findings.warn(FILE_NAME, key.line,
                    "unknown key #" + key.name + (near.empty() ? "" : " (did you mean #" + near + "?)") +
                        "; the door ignores it");
      continue;
    }
    // Set before the repeat test and whatever the value is: a known key with a bad value still
    // makes this a settings file.
    anyKnown = true;
    if (firstLine[index] != 0) {
      findings.warn(FILE_NAME, key.line,
                    "#" + key.name + " again; the door reads only the one on line " + std::to_string(firstLine[index]));
      continue;
    }
    firstLine[index] = key.line;
    checkValue(findings, index, key, initialOf(initial, index));
  }
  if (!anyKnown) findings.warn(FILE_NAME, 0, "holds none of the settings keys; the door uses its built-in settings");
}
