// The words after the drop file on the door's command line. Each is one of
// four kinds, told by how it begins (without regard to case): PORT (the port
// override, PORT:<hex address>:<irq> or PORT:F:<n>), LINE: (the caller's line
// for this run), CHARSET: (the caller's character set, read by the terminal
// layer) and ANSI: (ANSI:DETECT, ask the caller's terminal). They come in any order, at most one of each kind: a second word of a
// kind stops the start, since the door cannot tell which one the sysop meant.
// A word of no kind is passed over, and named to the sysop: BBS set-ups of old
// may pass extra words that the door always ignored, and a mistyped word
// (CHARST:UTF8) must not be lost without a trace.
#pragma once

#include <string>
#include <vector>

struct DoorWords {
  const char* port = nullptr;
  const char* line = nullptr;
  const char* charset = nullptr;
  const char* ansi = nullptr;
  std::vector<const char*> ignored;  // words of no kind, in the order given
  // The first word that repeats a kind, and the word of that kind before it;
  // both nullptr when every kind came at most once.
  const char* repeated = nullptr;
  const char* earlier = nullptr;
};

// Sorts `count` words (nullptr entries are skipped). Nothing is checked beyond
// the kind: the port, line and charset readers judge the values.
DoorWords readDoorWords(const char* const words[], int count);

// The sysop's line for a repeated kind, without a line end: both words and
// the rule.
std::string repeatedWordText(const DoorWords& words);
// The sysop's line for a word of no kind, without a line end.
std::string ignoredWordText(const char* word);
