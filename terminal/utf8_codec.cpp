// CP437 and UTF-8 conversions.
#include "terminal/utf8_codec.h"

#include "pc/cp437.h"

namespace {
constexpr uint8_t NO_FORM = '?';
}

int cp437ByteToUtf8(uint8_t byte, char out[UTF8_MAX_BYTES]) {
  if (byte < 0x80) {
    out[0] = static_cast<char>(byte);
    return 1;
  }
  // Two or three bytes are enough, as every CP437 character lies below U+10000: B0h is U+2591 and
  // becomes E2 96 91.
  char32_t c = cp437ToUnicode(byte);
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

// Returns how many bytes of `out` were filled: 0 while a sequence is still open, 2 only when a
// cut-short one is followed by a byte that yields output itself (E2 then 'A' gives "?A").
int Utf8Decoder::feed(uint8_t byte, uint8_t out[2]) {
  if (needed_ == 0) return start(byte, out);
  if ((byte & 0xC0) != 0x80) {
    // Cut short: the broken sequence is one "?", the byte starts afresh.
    needed_ = 0;
    out[0] = NO_FORM;
    return 1 + start(byte, out + 1);
  }
  code_ = (code_ << 6) | (byte & 0x3F);
  if (--needed_ != 0) return 0;
  out[0] = finish();
  return 1;
}

int Utf8Decoder::start(uint8_t byte, uint8_t out[1]) {
  if (byte < 0x80) {
    out[0] = byte;
    return 1;
  }
  // C0 and C1 could only encode values below 80h, so leaving them out here spares finish a
  // two-byte over-long check.
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_ = byte & 0x1F;
    needed_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_ = byte & 0x0F;
    needed_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_ = byte & 0x07;
    needed_ = 3;
  } else {
    // A continuation byte with nothing before it, or a byte UTF-8 never uses.
    out[0] = NO_FORM;
    return 1;
  }
  // Kept because needed_ has counted down to 0 by the time finish judges over-long forms.
  length_ = static_cast<uint8_t>(needed_ + 1);
  return 0;
}

uint8_t Utf8Decoder::finish() const {
  // E0 80 AF decodes to 2Fh with length_ 3, hence "?" and not a slash.
  bool overLong = (length_ == 3 && code_ < 0x800) || (length_ == 4 && code_ < 0x10000);
  if (overLong || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF)) return NO_FORM;
  uint8_t b = unicodeToCp437(code_);
  return b >= 0x80 ? b : NO_FORM;
}
