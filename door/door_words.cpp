// The words after the drop file, sorted by kind.
#include "door/door_words.h"

namespace {

// Sorts command-line words into the slots of DoorWords by prefix and builds the sysop's lines for
// repeated and unknown ones. A table pairs each prefix with its slot, so one loop serves all
// kinds. Words are kept as pointers, so they must outlive the result.
struct Kind {
  const char* prefix;  // upper case
  const char* DoorWords::*slot;
  const char* name;  // as the sysop's messages name the kind
};

const Kind KINDS[] = {
    {"PORT", &DoorWords::port, "PORT:"},
    {"LINE:", &DoorWords::line, "LINE:"},
    {"CHARSET:", &DoorWords::charset, "CHARSET:"},
    {"ANSI:", &DoorWords::ansi, "ANSI:"},
};

// A word shorter than the prefix fails at its terminating null, so nothing past its end is read.
bool beginsWith(const char* word, const char* prefix) {
  for (; *prefix; ++word, ++prefix) {
    char c = *word >= 'a' && *word <= 'z' ? static_cast<char>(*word - 'a' + 'A') : *word;
    if (c != *prefix) return false;
  }
  return true;
}

const Kind* kindOf(const char* word) {
  for (const Kind& k : KINDS)
    if (beginsWith(word, k.prefix)) return &k;
  return nullptr;
}

}  // namespace

DoorWords readDoorWords(const char* const words[], int count) {
  DoorWords sorted;
  for (int i = 0; i < count; ++i) {
    const char* w = words[i];
    if (!w) continue;
    const Kind* kind = kindOf(w);
    if (!kind) {
      sorted.ignored.push_back(w);
      continue;
    }
    const char*& slot = sorted.*(kind->slot);
    if (!slot) {
      slot = w;
    } else if (!sorted.repeated) {
      // Just the first repeat is recorded: with LINE:a LINE:b LINE:c, repeated is LINE:b and
      // earlier LINE:a.
      sorted.repeated = w;
      sorted.earlier = slot;
    }
  }
  return sorted;
}

std::string repeatedWordText(const DoorWords& words) {
  if (!words.repeated) return "";
  // Not null for a result of readDoorWords, which records a repeat only after finding its kind.
  const Kind* kind = kindOf(words.repeated);
  return std::string(words.repeated) + ": a second " + kind->name + " word after " + words.earlier +
         " (give each of PORT:, LINE:, CHARSET: and ANSI: at most once)";
}

std::string ignoredWordText(const char* word) {
  return std::string(word) + ": ignored, not a word the door knows (PORT:, LINE:, CHARSET: or ANSI:)";
}
