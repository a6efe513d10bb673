// CP437 for terminals without Unicode. See host_glyphs.h.
#include "host/host_glyphs.h"

#include <cstdlib>
#include <cstring>

namespace {

// 00h-1Fh, then 80h-FFh by rows of sixteen.
const char LOW_STAND_INS[33] = " oo****.*o*oo***><|!PS-|^v><L-^v";
// The index is the code less 128, so a row here is one high digit: C4h is entry 68, row four,
// column four, the '-' of a horizontal line. The extra element holds the closing NUL.
const char HIGH_STAND_INS[129] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";

struct LineDrawing {
  uint8_t cp437;
  char letter;
};
const LineDrawing LINE_DRAWING[] = {
    {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'},
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'}, {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'}, {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD7, 'n'}, {0xD8, 'n'},
    {0xB0, 'h'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'}, {0xDC, '0'}, {0xDD, '0'}, {0xDE, '0'}, {0xDF, '0'},
    {0xFE, '0'}, {0xF8, 'f'}, {0xF1, 'g'}, {0xF9, '~'}, {0xFA, '~'}, {0x07, '~'}, {0xF3, 'y'}, {0xF2, 'z'},
    {0xE3, '{'}, {0x9C, '}'}, {0x1A, '+'}, {0x10, '+'}, {0x1B, ','}, {0x11, ','}, {0x18, '-'}, {0x1E, '-'},
    {0x19, '.'}, {0x1F, '.'}, {0x04, '`'},
};

}  // namespace

char lineDrawingLetter(uint8_t cp437) {
  // The first match wins, so keep each code in the table once; the order of entries does not
  // matter.
  for (const LineDrawing& d : LINE_DRAWING)
    if (d.cp437 == cp437) return d.letter;
  return 0;
}

char asciiStandIn(uint8_t cp437) {
  // These codes are pictures on a PC but control characters to a terminal. 1Bh sent as it stands
  // would start an escape sequence, so it becomes '<'.
  if (cp437 < 32) return LOW_STAND_INS[cp437];
  if (cp437 < 127) return static_cast<char>(cp437);
  // DEL is a control character too, and sits in neither table.
  if (cp437 == 127) return '^';
  return HIGH_STAND_INS[cp437 - 128];
}

bool glyphModeFromEnvironment(GlyphMode& mode) {
  const char* value = std::getenv("TALLYKIN_GLYPHS");
  if (!value) return false;
  // Names must match exactly, in lower case. `mode` is written on a match only, so the caller's
  // earlier choice survives a false return.
  if (std::strcmp(value, "utf8") == 0) mode = GlyphMode::Utf8;
  else if (std::strcmp(value, "linedraw") == 0) mode = GlyphMode::LineDrawing;
  else if (std::strcmp(value, "ascii") == 0) mode = GlyphMode::Ascii;
  else return false;
  return true;
}
