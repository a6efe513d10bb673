// Character sets and quoting for the sysop's outputs.
#include "sysop/text_encoding.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "pc/cp437.h"

// Turns CP437 bytes into UTF-8 or the locale's character set, and quotes text for CSV, JSON and
// HTML. The two conversions go byte by byte, passing tab and printable ASCII through and looking
// up the rest. The quoting functions work on bytes and leave those of multi-byte UTF-8 characters
// alone, so text is converted first and quoted last. No state is kept between calls.
std::string cp437ToUtf8String(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char byte : text) {
    if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
      out += static_cast<char>(byte);
      continue;
    }
    char utf8[5];
    cp437ToUtf8(byte, utf8);
    out += utf8;
  }
  return out;
}

std::string cp437ToLocale(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (unsigned char byte : text) {
    if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
      out += static_cast<char>(byte);
      continue;
    }
    size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(cp437ToUnicode(byte)), &state);
    if (n == static_cast<size_t>(-1)) {
      out += '?';
      // A failed wcrtomb leaves the shift state unspecified, so the next character must start from
      // a fresh one.
      state = std::mbstate_t{};
    } else {
      out.append(bytes, n);
    }
  }
  return out;
}

std::string csvField(const std::string& text) {
  // A spreadsheet takes a cell that starts with one of these for a formula
  // (=HYPERLINK(...), +cmd|...): a leading ' makes it text, as spreadsheets
  // expect. Exports travel beyond the sysop who wrote the form.
  std::string utf8 = !text.empty() && std::strchr("=+-@", text[0]) ? "'" + text : text;
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string out = "\"";
  // A quote inside the field is doubled: a"b comes out as "a""b".
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string jsonString(const std::string& utf8) {
  std::string out = "\"";
  // Unsigned matters here: as a signed char, a UTF-8 byte such as 0xC3 would be negative, pass the
  // c < 0x20 test and be escaped.
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string htmlText(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
