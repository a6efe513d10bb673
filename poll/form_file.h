// A poll form opened for reading, in its own character set.
//
// Forms are in the PC character set (code page 437), as the door shows
// them. A form written in UTF-8, as editors on today's systems save text,
// says so with the key line #Charset:UTF-8 (any case, "UTF8" too, anywhere
// in the form); its values are then read as UTF-8 and converted to the PC
// set as they are read, a character the PC set lacks becoming "?". Any
// other #Charset value, or none, leaves the bytes as they are.
#pragma once

#include "poll/keyed_text_file.h"

class FormFile : public KeyedTextFile {
 public:
  // Opens the form and reads its #Charset; the reader then stands at the
  // start of the file.
  explicit FormFile(const char* path);
  bool utf8() const { return utf8_; }

 private:
  bool utf8_ = false;
};

// Whether a #Charset value names UTF-8: "UTF-8" or "UTF8", any case, blanks
// around allowed.
bool charsetIsUtf8(const char* value);
