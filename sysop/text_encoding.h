// Turning the door's texts (bytes of the PC character set) into what each
// output needs: UTF-8 for files meant for other programs, the terminal's own
// character set for plain text, and the quoting of CSV, JSON and HTML.
#pragma once

#include <string>

// UTF-8 of a PC-character-set text. A tab stays a tab; other control bytes
// become the glyphs a PC shows for them.
std::string cp437ToUtf8String(const std::string& text);
// The text in the character set of the current locale (LC_CTYPE, which the
// program sets from the environment); a character the locale cannot show
// becomes "?".
std::string cp437ToLocale(const std::string& text);

// Quoting of UTF-8 text.
// Quoted when it must be; a text starting with = + - or @ gets a leading '
// so that a spreadsheet shows it rather than running it as a formula.
std::string csvField(const std::string& utf8);
std::string jsonString(const std::string& utf8);  // with the quotes
std::string htmlText(const std::string& utf8);    // &, <, >, " escaped
