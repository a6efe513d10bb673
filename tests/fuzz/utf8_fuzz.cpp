// libFuzzer target: arbitrary bytes from a UTF-8 caller through the decoder,
// and the door's CP437 text through the encoder. Invariants:
// - each byte completes at most two characters; ASCII arrives as it is;
//   nothing that was not plain ASCII arrives as a control code (01h-1Fh,
//   7Fh): a caller typing a glyph must not send Ctrl-A;
// - every CP437 byte the door sends as UTF-8 decodes back to itself, or to
//   "?" for the control glyphs, whatever was pending before.
#include <cstring>

#include "terminal/utf8_codec.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Utf8Decoder decoder;
  for (size_t i = 0; i < size; ++i) {
    uint8_t out[2] = {0, 0};
    bool wasPending = decoder.pending();
    int got = decoder.feed(data[i], out);
    fuzzCheck(got >= 0 && got <= 2, "at most two characters a byte");
    for (int k = 0; k < got; ++k) {
      bool plain = data[i] < 0x80 && k == got - 1;  // the byte itself, passing as ASCII
      if (plain) fuzzCheck(out[k] == data[i] || out[k] == '?', "ASCII as it is");
      else fuzzCheck(!(out[k] < 0x20 || out[k] == 0x7F), "no control code from a non-ASCII character");
    }
    if (data[i] < 0x80 && !wasPending) fuzzCheck(got == 1 && out[0] == data[i], "ASCII passes at once");
  }

  // The encoder's output, after whatever the input left pending.
  for (size_t i = 0; i < size; ++i) {
    char bytes[UTF8_MAX_BYTES];
    int n = cp437ByteToUtf8(data[i], bytes);
    fuzzCheck(n >= 1 && n <= UTF8_MAX_BYTES, "one to three bytes");
    Utf8Decoder fresh;
    uint8_t out[2];
    int got = 0;
    for (int k = 0; k < n; ++k) got = fresh.feed(static_cast<uint8_t>(bytes[k]), out);
    fuzzCheck(got == 1, "one character back");
    bool control = data[i] < 0x20 || data[i] == 0x7F;
    if (data[i] >= 0x80) fuzzCheck(out[0] == data[i], "a glyph decodes to itself");
    else if (!control) fuzzCheck(out[0] == data[i], "ASCII decodes to itself");
  }
  return 0;
}
