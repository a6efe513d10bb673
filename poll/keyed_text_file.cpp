// Keyed text reader.
#include "poll/keyed_text_file.h"

#include <cstring>

#include "terminal/utf8_codec.h"

namespace {

// Key names are ASCII letters and digits only.
bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ASCII lower case; the PC's other letters are left as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The UTF-8 text in place as PC characters: never longer, as every character
// takes at least one byte and a broken sequence gives one "?".
void utf8ToPcInPlace(char* text) {
  Utf8Decoder decoder;
  char* out = text;
  for (const char* in = text; *in; ++in) {
    uint8_t pc[2];
    int n = decoder.feed(static_cast<uint8_t>(*in), pc);
    for (int i = 0; i < n; ++i) *out++ = static_cast<char>(pc[i]);
  }
  if (decoder.pending()) *out++ = '?';
  *out = '\0';
}

// Compares a key line's name (length characters at name) with the key asked
// for, both cut to KEY_NAME_MAX characters, without regard to case.
bool sameName(const char* name, int length, const char* key) {
  if (length > KEY_NAME_MAX) length = KEY_NAME_MAX;
  int keyLength = static_cast<int>(std::strlen(key));
  if (keyLength > KEY_NAME_MAX) keyLength = KEY_NAME_MAX;
  if (length == 0 || length != keyLength) return false;
  for (int i = 0; i < length; ++i)
    if (lower(name[i]) != lower(key[i])) return false;
  return true;
}

}  // namespace

KeyedTextFile::KeyedTextFile(const char* path) { open_ = file_.openRead(path); }

int KeyedTextFile::readPiece(char* buffer, int maxChars, bool& lineStart) {
  lineStart = !midLine_;
  int n = file_.readLine(buffer, maxChars);
  if (n >= 0 && lineStart) ++linesStarted_;
  lastLine_ = linesStarted_;
  midLine_ = n >= 0 && file_.lineWasCut();
  return n;
}

void KeyedTextFile::rereadLine(int32_t start) {
  file_.seek(start);
  midLine_ = false;
  --linesStarted_;
}

// Passes over the pieces that remain of a cut line.
void KeyedTextFile::skipRestOfLine() {
  char piece[KEY_PIECE_MAX + 1];
  bool lineStart;
  while (midLine_ && readPiece(piece, KEY_PIECE_MAX, lineStart) >= 0) {
  }
}

int KeyedTextFile::findKey(const char* key) { return findKeyLine(key, nullptr); }

int KeyedTextFile::findAnyKey(char name[KEY_NAME_MAX + 1]) {
  name[0] = '\0';
  return findKeyLine(nullptr, name);
}

int KeyedTextFile::findKeyLine(const char* key, char name[KEY_NAME_MAX + 1]) {
  inlineState = BLOCK;
  emptyInline_ = false;
  if (!open_) return -1;
  char line[KEY_PIECE_MAX + 1];
  for (;;) {
    int32_t start = file_.tell();
    bool lineStart;
    if (readPiece(line, KEY_PIECE_MAX, lineStart) < 0) return -1;
    if (!lineStart || line[0] != '#') continue;
    int length = 0;
    while (isNameChar(line[1 + length])) ++length;
    if (key ? !sameName(line + 1, length, key) : false) continue;
    if (name) {
      int kept = length > KEY_NAME_MAX ? KEY_NAME_MAX : length;
      std::memcpy(name, line + 1, static_cast<size_t>(kept));
      name[kept] = '\0';
    }

    if (line[1 + length] == ':') {
      // The value is the rest of the key line: read "#name:" again as a piece
      // of its own, so that the position lands just after the colon whatever
      // CR bytes the line holds.
      rereadLine(start);
      readPiece(line, length + 2, lineStart);
      emptyInline_ = !midLine_;
      midLine_ = false;  // the rest is read as a line of its own,
      if (!emptyInline_) --linesStarted_;  // which is still the key's line
      inlineState = INLINE_PENDING;
    } else {
      skipRestOfLine();
      inlineState = BLOCK;
    }
    return 0;
  }
}

int KeyedTextFile::readValue(char* buffer, int bufferSize) {
  if (!open_ || bufferSize < 1) return -1;
  if (inlineState == INLINE_DONE) {
    inlineState = BLOCK;
    return -1;
  }
  if (inlineState == INLINE_PENDING && emptyInline_) {
    emptyInline_ = false;
    inlineState = INLINE_DONE;
    buffer[0] = '\0';
    return 0;
  }
  char piece[VALUE_PIECE_MAX + 1];
  for (;;) {
    int32_t start = file_.tell();
    bool lineStart;
    if (readPiece(piece, VALUE_PIECE_MAX, lineStart) < 0) return -1;
    if (lineStart && piece[0] == '#') {
      // No value begins with "#": this is the next key line.
      rereadLine(start);
      return -1;
    }
    if (lineStart && piece[0] == '/' && piece[1] == '/') {
      skipRestOfLine();
      continue;
    }
    if (inlineState == INLINE_PENDING) inlineState = INLINE_DONE;
    if (utf8Values_) utf8ToPcInPlace(piece);
    std::strncpy(buffer, piece, static_cast<size_t>(bufferSize - 1));
    buffer[bufferSize - 1] = '\0';
    return 0;
  }
}

void KeyedTextFile::rewind() {
  if (!open_) return;
  file_.seek(0);
  midLine_ = false;
  emptyInline_ = false;
  inlineState = BLOCK;
  linesStarted_ = 0;
  lastLine_ = 0;
}

int KeyedTextFile::readKeys(const char* const keys[], char* const values[], int count, int bufferSize) {
  int found = 0;
  for (int i = 0; i < count; ++i) {
    if (bufferSize > 0) values[i][0] = '\0';
    if (!open_) continue;
    file_.seek(0);
    midLine_ = false;
    linesStarted_ = 0;
    if (findKey(keys[i]) != 0) continue;
    ++found;
    if (readValue(values[i], bufferSize) != 0 && bufferSize > 0) values[i][0] = '\0';
  }
  return found;
}
