// Reader of the keyed text syntax shared by tallykin.var and the poll forms.
//
// A line whose first character is "#" is a key line; the key's name is the run
// of ASCII letters and digits right after the "#", compared without regard to
// case ("#answers-list" names answers; "#" alone or "# x" names no key). If a
// ":" follows the name, the rest of the key line is the key's one value (an
// inline value, possibly empty, leading blanks kept); otherwise the rest of the
// key line is ignored and the key's values are the lines after it, up to the
// next key line or the end of the file. Empty lines are values; a value line
// beginning with "//" is a comment and is skipped. Lines that belong to no
// looked-up key are ignored. Files are DOS text: CR dropped, LF ends a line,
// 1Ah ends the file.
//
// The reader only goes forward: findKey searches from the current position,
// and after a failed search the reader stays at the end, so every later
// findKey fails too. Only readKeys rewinds.
//
// Long lines: a line is read in pieces of KEY_PIECE_MAX characters while
// looking for keys and VALUE_PIECE_MAX as a value; the rest of a longer value
// line comes as further values. Only the start of a real line can be a key
// line or a comment: the rest of a cut line never is, a cut comment is skipped
// whole, and the rest of a cut key line without inline value is ignored.
// Key names are compared on their first KEY_NAME_MAX characters, on the key
// line and in the name asked for alike; the rest of a longer name is ignored.
//
// Main flow only.
#pragma once

#include <cstdint>

#include "pc/files.h"

constexpr int KEY_PIECE_MAX = 255;
constexpr int VALUE_PIECE_MAX = 254;
constexpr int KEY_NAME_MAX = 99;
// A buffer that holds any value piece whole.
constexpr int VALUE_BUFFER_SIZE = VALUE_PIECE_MAX + 1;

class KeyedTextFile {
 public:
  // Opens the file read only. A file that cannot be opened gives a reader on
  // which every findKey and readValue returns -1.
  explicit KeyedTextFile(const char* path);
  KeyedTextFile(const KeyedTextFile&) = delete;
  KeyedTextFile& operator=(const KeyedTextFile&) = delete;

  // 0 found (the next readValue gives its first value), -1 not found: the
  // reader is then at the end of the file.
  int findKey(const char* key);
  // 0 with the current key's next value in buffer, NUL-terminated and cut to
  // bufferSize - 1 characters (the cut part is lost); -1 at the end of the
  // key's values, when the buffer's content is undefined. An inline key has
  // exactly one value. A key line met here is left for the next findKey.
  int readValue(char* buffer, int bufferSize);
  // Looks each of the count keys up from the start of the file and stores its
  // first value in values[i] (bufferSize bytes each, cut to fit; empty text
  // for a key that is missing or has no value). Returns the number of keys
  // found; 0 for a file that cannot be opened.
  int readKeys(const char* const keys[], char* const values[], int count, int bufferSize);

  // For a checker that must see the file as the lookups do: finds the next
  // key line of any name, "#" alone and "# x" (no name) included, and puts
  // its name (cut to KEY_NAME_MAX) in name; the values then follow as after
  // findKey. 0 found, -1 at the end of the file.
  int findAnyKey(char name[KEY_NAME_MAX + 1]);
  // The line (counted from 1) of the last key line found or value read.
  int32_t lineNumber() const { return lastLine_; }

  // Back to the start of the file, as if just opened.
  void rewind();
  // From now on, values are read as UTF-8 and given in the PC character set:
  // a character the PC set lacks, and any byte that is not well-formed
  // UTF-8, becomes "?" (utf8_codec.h). The piece limits count the file's
  // bytes, so a character cut by them becomes "?" too. Key lines are ASCII
  // and unchanged.
  void decodeUtf8Values(bool on) { utf8Values_ = on; }

 private:
  enum InlineState : int16_t { BLOCK = 0, INLINE_PENDING = 1, INLINE_DONE = 2 };

  // Reads the next piece; sets lineStart to whether it begins a line.
  int readPiece(char* buffer, int maxChars, bool& lineStart);
  // Puts the reader back to a line start it read, to read that line again.
  void rereadLine(int32_t start);
  // findKey and findAnyKey: the next key line whose name matches (any name
  // when key is null), with its name.
  int findKeyLine(const char* key, char name[KEY_NAME_MAX + 1]);
  void skipRestOfLine();

  DosTextFile file_;
  bool open_ = false;
  bool midLine_ = false;       // the last piece was cut: the next one continues its line
  bool emptyInline_ = false;   // the pending inline value is the empty text (line ended at ":")
  bool utf8Values_ = false;
  int16_t inlineState = BLOCK;
  int32_t linesStarted_ = 0;  // lines begun so far, a re-read one counted once
  int32_t lastLine_ = 0;
};
