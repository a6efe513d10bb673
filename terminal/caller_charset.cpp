// The caller's charset on the byte path to and from the caller.
#include "terminal/caller_charset.h"

#include <cstdio>
#include <cstring>

#include "terminal/serial.h"
#include "terminal/utf8_codec.h"

// Carries the caller's bytes in the charset chosen for the run. selectCallerCharset sets the
// choice, and the send and receive calls test it each time: CP437 goes straight to the serial
// operations, UTF-8 through a conversion. Receiving shares one decoder and a one-character store,
// which keep unfinished input from one call to the next.
CallerCharset callerCharset = CallerCharset::Cp437;
bool callerCharsetNamed = false;

namespace {

const char WORD_PREFIX[] = "CHARSET:";
constexpr size_t WORD_PREFIX_LENGTH = sizeof WORD_PREFIX - 1;
constexpr int CHARSET_BAD_OPTION = 7;  // the start-up's code for a bad option

Utf8Decoder decoder;
uint8_t decodedAhead;  // the second character of a feed that completed two
bool hasDecodedAhead = false;

// Only a is folded to upper case, so b must be given in capitals. The final test accepts the pair
// only when both strings end together.
bool sameLetters(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
    if (x != *b) return false;
  }
  return *a == *b;
}

bool charsetNamed(const char* value, CallerCharset& out) {
  if (sameLetters(value, "UTF8") || sameLetters(value, "UTF-8")) {
    out = CallerCharset::Utf8;
    return true;
  }
  if (sameLetters(value, "CP437")) {
    out = CallerCharset::Cp437;
    return true;
  }
  return false;
}

int refuse(const char* where, const char* value) {
  std::fprintf(stderr, "tallykin: %s names no character set it knows: \"%.40s\" (UTF8 or CP437)\n", where, value);
  callerCharset = CallerCharset::Cp437;
  return CHARSET_BAD_OPTION;
}

}  // namespace

// A word shorter than the prefix fails at its terminating zero, so nothing past its end is read.
bool isCharsetWord(const char* word) {
  for (size_t i = 0; i < WORD_PREFIX_LENGTH; ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != WORD_PREFIX[i]) return false;
  }
  return true;
}

int selectCallerCharset(const char* const words[], int count, const char* environment) {
  callerCharset = CallerCharset::Cp437;
  callerCharsetNamed = false;
  for (int i = 0; i < count; ++i) {
    if (!words[i] || !isCharsetWord(words[i])) continue;
    const char* value = words[i] + WORD_PREFIX_LENGTH;
    callerCharsetNamed = true;
    // The first CHARSET: word decides, even with a bad value: later words and the environment are
    // then not consulted, and callerCharsetNamed stays true.
    return charsetNamed(value, callerCharset) ? 0 : refuse("CHARSET:", value);
  }
  if (!environment || !*environment) return 0;
  callerCharsetNamed = true;
  return charsetNamed(environment, callerCharset) ? 0 : refuse("TALLYKIN_CHARSET", environment);
}

namespace {

// Converted in pieces: a text may be longer than any buffer here. Kept out of
// line, so the CP437 path (every byte of a picture) is a test and a jump,
// with no buffer to set up around the call.
[[gnu::noinline]] void sendAsUtf8(const char* text) {
  char piece[256];
  size_t used = 0;
  for (const char* p = text; *p; ++p) {
    used += static_cast<size_t>(cp437ByteToUtf8(static_cast<uint8_t>(*p), piece + used));
    // Flushing here keeps room for one more whole character plus the terminating zero, so no
    // character is split between pieces or written past the buffer.
    if (used + UTF8_MAX_BYTES >= sizeof piece) {
      piece[used] = '\0';
      sendString(piece);
      used = 0;
    }
  }
  if (used == 0) return;
  piece[used] = '\0';
  sendString(piece);
}

}  // namespace

void sendCallerText(const char* text) {
  if (callerCharset == CallerCharset::Cp437)
    sendString(text);
  else
    sendAsUtf8(text);
}

void sendCallerChar(uint8_t byte) {
  if (callerCharset == CallerCharset::Cp437) {
    sendChar(byte);
    return;
  }
  char bytes[UTF8_MAX_BYTES];
  int n = cp437ByteToUtf8(byte, bytes);
  for (int i = 0; i < n; ++i) sendChar(static_cast<uint8_t>(bytes[i]));
}

// With UTF-8 a waiting byte may only begin a character, so receiveCallerChar can still return
// false after this returned true.
bool callerByteWaiting() { return hasDecodedAhead || receiveCount() != 0; }

bool receiveCallerChar(uint8_t& out) {
  if (callerCharset == CallerCharset::Cp437) {
    if (receiveCount() == 0) return false;
    out = receiveChar();
    return true;
  }
  // The stored character came before anything still in the serial buffer, so it goes out first to
  // keep the order.
  if (hasDecodedAhead) {
    hasDecodedAhead = false;
    out = decodedAhead;
    return true;
  }
  // Bytes that complete nothing stay in the decoder, and a later call carries on from there.
  while (receiveCount() != 0) {
    uint8_t got[2];
    int n = decoder.feed(receiveChar(), got);
    if (n == 0) continue;
    out = got[0];
    if (n == 2) {
      decodedAhead = got[1];
      hasDecodedAhead = true;
    }
    return true;
  }
  return false;
}

void resetCallerCharset() {
  callerCharset = CallerCharset::Cp437;
  callerCharsetNamed = false;
  // Both the decoder and the stored character must be cleared, or input from before the reset
  // would show up after it.
  decoder.reset();
  hasDecodedAhead = false;
}
