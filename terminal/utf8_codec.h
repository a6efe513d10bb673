// Code page 437 to UTF-8 and back, for callers whose terminal speaks UTF-8.
//
// The door's texts are CP437. Towards such a caller every byte from 80h up
// becomes the UTF-8 form of its PC glyph (box and block characters, accented
// letters, Greek, symbols); bytes below 80h go as they are, so ASCII text,
// the control codes (CR, LF, BS, BEL, FF, ESC) and the escape sequences built
// from them are untouched. DEL (7Fh) is a control code here, not the house
// glyph the PC screen shows for it.
//
// From such a caller, UTF-8 is decoded back to CP437 one received byte at a
// time, so a character whose bytes arrive in separate reads is still one
// character. ASCII passes as it is. A character with no CP437 form, and any
// byte that is not well-formed UTF-8 (a stray continuation byte, a sequence
// cut short by another character, an over-long form, a surrogate, a value
// past U+10FFFF), arrives as "?". A character whose CP437 byte is a control
// code (the PC's glyphs for 01h-1Fh, the house for 7Fh) also arrives as "?":
// a caller typing a smiley must not send Ctrl-A.
#pragma once

#include <cstdint>

constexpr int UTF8_MAX_BYTES = 3;  // the longest form of any CP437 glyph

// The UTF-8 form of one CP437 byte: writes 1 to 3 bytes, returns the count.
int cp437ByteToUtf8(uint8_t byte, char out[UTF8_MAX_BYTES]);

class Utf8Decoder {
 public:
  // Takes one received byte and gives the CP437 characters it completes,
  // 0, 1 or 2 of them (2 when it breaks a pending sequence, which gives "?",
  // and is a character of its own), in out.
  int feed(uint8_t byte, uint8_t out[2]);
  bool pending() const { return needed_ != 0; }
  void reset() { needed_ = 0; }

 private:
  int start(uint8_t byte, uint8_t out[1]);
  uint8_t finish() const;

  uint32_t code_ = 0;
  uint8_t needed_ = 0;  // continuation bytes still to come
  uint8_t length_ = 0;  // bytes of the sequence in progress
};
