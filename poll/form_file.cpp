// Forms in their character set.
#include "poll/form_file.h"

namespace {

// Recognises the names of UTF-8 in any ASCII case and settles, while a form is being opened,
// whether its values are decoded.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameWord(const char* text, const char* word) {
  for (; *word; ++text, ++word)
    if (lower(*text) != *word) return false;
  while (*text == ' ' || *text == '\t') ++text;
  return *text == '\0';
}

}  // namespace

bool charsetIsUtf8(const char* value) {
  while (*value == ' ' || *value == '\t') ++value;
  return sameWord(value, "utf-8") || sameWord(value, "utf8");
}

FormFile::FormFile(const char* path) : KeyedTextFile(path) {
  char value[VALUE_BUFFER_SIZE];
  const char* const keys[] = {"charset"};
  char* const values[] = {value};
  utf8_ = readKeys(keys, values, 1, sizeof value) == 1 && charsetIsUtf8(value);
  // The key search has moved the reader, and a later search would otherwise begin from there.
  rewind();
  decodeUtf8Values(utf8_);
}
