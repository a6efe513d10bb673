// The PC character set (code page 437) and Unicode, both ways.
#pragma once

#include <cstdint>

// The glyph a PC shows for a byte (0 and 32 show blank).
char32_t cp437ToUnicode(uint8_t byte);
// The byte for a Unicode character, or 0 when code page 437 has none.
uint8_t unicodeToCp437(char32_t code);
// UTF-8 of the glyph, NUL-terminated, at most 4 bytes + NUL.
void cp437ToUtf8(uint8_t byte, char out[5]);
