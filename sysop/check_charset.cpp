// Checking a form's character set: a form the door reads as UTF-8 for the
// characters the PC set lacks, and a form without #Charset whose bytes are
// UTF-8 all the same, which callers would see garbled.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "poll/form_file.h"
#include "sysop/check.h"

namespace {

// One UTF-8 character at text[at]: its code and length, or false for bytes
// that are not well-formed UTF-8 (over-long forms, surrogates, past U+10FFFF).
bool decodeOne(const std::string& text, size_t at, char32_t& code, size_t& length) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(at);
  if (lead < 0x80) {
    code = lead;
    length = 1;
    return true;
  }
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    code = lead & 0x1F, length = 2, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    code = lead & 0x0F, length = 3, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    code = lead & 0x07, length = 4, min = 0x10000;
  } else {
    return false;
  }
  if (at + length > text.size()) return false;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  return code >= min && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// The PC byte the door shows for a character, 0 when it shows "?".
uint8_t pcByteOf(char32_t code) {
  if (code < 0x80) return static_cast<uint8_t>(code);
  uint8_t b = unicodeToCp437(code);
  return b >= 0x20 && b != 0x7F ? b : 0;
}

// The text's UTF-8 in PC characters ("?" for what the PC set lacks).
std::string asPc(const std::string& utf8) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    char32_t code = 0;
    size_t length = 1;
    if (!decodeOne(utf8, at, code, length)) {
      out += '?';
      ++at;
      continue;
    }
    uint8_t b = pcByteOf(code);
    out += b ? static_cast<char>(b) : '?';
    at += length;
  }
  return out;
}

// The blank-separated word around position at.
std::string wordAround(const std::string& text, size_t at) {
  size_t begin = text.rfind(' ', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  size_t end = text.find(' ', at);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string hexCode(char32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return text;
}

}  // namespace

void checkFormCharset(const std::string& name, const std::vector<KeyOutline>& keys, Findings& findings) {
  const KeyOutline* charset = nullptr;
  for (const KeyOutline& k : keys)
    if (k.lower == "charset") {
      charset = &k;
      break;
    }
  std::string value = charset && !charset->values.empty() ? charset->values.front().first : "";
  bool utf8 = charset && charsetIsUtf8(value.c_str());
  if (charset && !utf8 && value.find_first_not_of(" \t") != std::string::npos)
    findings.warn(name, charset->line,
                  "#Charset:" + value + " is no character set the door knows (UTF-8); the form is read as PC characters");

  for (const KeyOutline& k : keys) {
    for (const auto& [text, line] : k.values) {
      bool multiByte = false, wellFormed = true;
      size_t firstAt = 0;
      for (size_t at = 0; at < text.size();) {
        char32_t code = 0;
        size_t length = 1;
        if (!decodeOne(text, at, code, length)) {
          wellFormed = false;
          if (utf8) findings.warn(name, line, "bytes that are not UTF-8 in a #Charset:UTF-8 form; callers see ?");
          break;
        }
        if (length > 1 && !multiByte) {
          multiByte = true;
          firstAt = at;
        }
        if (utf8 && length > 1 && pcByteOf(code) == 0) {
          findings.warn(name, line, "the character " + hexCode(code) + " has no PC form; callers see ? in its place");
        }
        at += length;
      }
      if (utf8 || !multiByte || !wellFormed) continue;
      // Without the key: what the sysop wrote, and what the door sends.
      bool allUtf8 = true;
      for (const KeyOutline& other : keys)
        for (const auto& v : other.values)
          for (size_t at = 0; allUtf8 && at < v.first.size();) {
            char32_t code = 0;
            size_t length = 1;
            allUtf8 = decodeOne(v.first, at, code, length);
            at += length;
          }
      if (!allUtf8) return;  // PC characters that happen to pair up somewhere; not a UTF-8 file
      std::string word = wordAround(text, firstAt);
      findings.warn(name, line,
                    "the form looks like UTF-8 text, but the door sends forms as PC characters: \"" + asPc(word) +
                        "\" reaches callers as \"" + word +
                        "\"; add the line #Charset:UTF-8 to the form, or convert it with iconv -f UTF-8 -t CP437");
      return;  // once per form
    }
  }
}
