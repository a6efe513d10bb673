// The character set of the caller's terminal, and the byte path to and from
// the caller in it.
//
// The door speaks CP437. A caller whose terminal speaks UTF-8 gets, with the
// host word CHARSET:UTF8 (or TALLYKIN_CHARSET=UTF8 in the environment, for
// hosts that cannot add a word), everything sent converted to UTF-8 and
// everything received converted back to CP437 (utf8_codec.h). Names and
// answers therefore stay CP437 in the door's files, and the sysop's console
// is never converted: it shows CP437 itself. A host that already converts
// for its UTF-8 callers must not be given the word, or they would get every
// character converted twice.
//
// The output and input layers send and receive through these calls instead
// of the serial operations, so the conversion holds on any line the serial
// operations drive.
#pragma once

#include <cstdint>

enum class CallerCharset : uint8_t { Cp437, Utf8 };

extern CallerCharset callerCharset;
// True when a CHARSET: word or the environment named the charset for this
// run, so that nothing found out about the caller's terminal overrides it.
extern bool callerCharsetNamed;

// The charset for this run from the command-line words that follow the drop
// file (CHARSET:UTF8, CHARSET:UTF-8 or CHARSET:CP437, any case; other words
// are not looked at) and, when none of them is a CHARSET word, from the
// environment variable's value (nullptr when unset; the same values). Returns
// 0, or 7 for a value it does not know, after a one-line message on stderr;
// callerCharset is then CP437.
int selectCallerCharset(const char* const words[], int count, const char* environment);
// True for a word that begins CHARSET: (any case), whatever its value.
bool isCharsetWord(const char* word);

// sendString, and sendChar for one byte, in the caller's charset.
void sendCallerText(const char* text);
void sendCallerChar(uint8_t byte);
// True while a received byte, or a character decoded but not yet taken, waits.
bool callerByteWaiting();
// The next CP437 character from the caller: false when none is complete yet
// (the received bytes so far began a UTF-8 sequence; the rest follows later).
bool receiveCallerChar(uint8_t& out);

void resetCallerCharset();  // program-start state (tests)
