// How the sysop's terminal shows the PC's character set (CP437).
//
// Best first: Unicode through a UTF-8 character type, when the terminal
// decodes UTF-8 (whatever the locale says, since service managers often run
// programs under LANG=C); else the terminal's own line-drawing set (the VT100
// alternate character set) for the box, block and a few symbol characters,
// with ASCII stand-ins for the rest; else ASCII stand-ins alone.
// TALLYKIN_GLYPHS=utf8|linedraw|ascii in the environment overrides the choice.
#pragma once

#include <cstdint>

enum class GlyphMode { Utf8, LineDrawing, Ascii };

// The line-drawing set's letter (terminfo acsc: q horizontal, x vertical,
// l k m j corners, t u v w tees, n cross, a h 0 shades and block, ...) for a
// CP437 byte, or 0 when it has none. Double lines become single ones.
char lineDrawingLetter(uint8_t cp437);

// A printable ASCII character that stands in for a CP437 byte: the byte itself
// for 32-126, the base letter of an accented one, '+', '-', '|' for the box
// parts, '#' for shades and blocks.
char asciiStandIn(uint8_t cp437);

// The mode named by TALLYKIN_GLYPHS, or false when it is unset or unknown.
bool glyphModeFromEnvironment(GlyphMode& mode);
