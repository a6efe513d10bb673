// Drop-file readers: the facts the BBS leaves about the caller on line.
//
// `doorStart` recognises the kind by the file's name and calls one of the two
// readers below; each fills the fields of `callerInfo` that its format carries
// and leaves every other field as it was. Main flow only, once, at start-up.
//
// Results (a `DoorStartResult`):
//   DOOR_READY (0)       the file was read
//   DOOR_CANNOT_OPEN (1) the file cannot be opened for reading and writing
//   DOOR_UNUSABLE (2)    nothing could be read, or a PCBoard system file fails
//                        its checks (bytes 9-28 all blank, empty first name)
//   DOOR_NO_MEMORY (9)   out of memory
//   DOOR_UNKNOWN_KIND (3) readTextDropFile only: `dropKind` names no text kind
//
// On DOOR_UNUSABLE from a text kind, `dropFileProblem` says why in a few
// words for the sysop ("fewer than 11 lines"); it is empty otherwise.
//
// Malformed text drop files are not detected: short, long or misplaced lines
// give wrong or empty fields, never a crash or a write beyond a field. Every
// text is cut at its field width.
//
// ---------------------------------------------------------------------------
// PCBoard system file (binary; 16-bit values little-endian)
//
// `readPcboardSys` keeps the first 160 bytes in `pcboardCopy.bytes` and the
// file itself open, denying all sharing and positioned at its start, in
// `pcboardCopy.file` (owned by `pcboardCopy`; door exit writes the copy back
// and closes it). A file shorter than 160 bytes leaves `pcboardCopy.length`
// at the count read and zeros beyond it, so that only the bytes read go back.
// On a failure the file is closed again and `pcboardCopy.file` stays null.
//
// The layouts, field by field, with the names of their offsets, are in
// door/pcboard_layout.h.
//
// A "word" field is copied up to its first blank. A "name" field gives at
// most three blank-separated pieces joined by one blank each; a further piece
// is started whenever the field has bytes left after the ending blank, so
// JOHN SMITH padded with blanks reads "JOHN SMITH " and SYSOP reads "SYSOP  ".
// A graphics value that makes ansi on also turns ansiControl on.
//
// ---------------------------------------------------------------------------
// Text drop files
//
// `readTextDropFile` reads the kind in `callerInfo.dropKind`. It reads at most
// the first 4095 bytes; a CR LF pair ends a line, a 1Ah that is the very last
// byte read is dropped, a lone CR stays in its line, lines beyond the data
// read as empty. Host behaviour: a lone LF ends a line too (Linux BBSes write
// LF-only files), also in the middle of an otherwise CR LF file.
// It sets displayOn, then the kind's fields, then logonTime (HH:MM, now) and
// textDropFile. The file is closed before it returns. It keeps no pointer into
// its buffers.
//
// Line readers: text n = the line's first n characters; number n = the first
// n characters as a decimal (leading blanks and a sign, stops at the first
// non-digit, no digits 0; clamped to -32768..32767); yes/no = a line of exactly
// one character, on when its code differs from that of N by an odd number
// (Y, y on).
// Yes/no lines and lines marked "exact" are consumed by position, as the BBSes write them: the
// reader moves on by the stated width plus the line end, so a line of another
// length shifts every later field.
//
// Port line: COM and a digit (plus ":" where the width is 5); comPort = the
// digit minus "0". Port 0 means local: connectSpeed "Local", and in DOOR.SYS
// and DORINFOx.DEF the speed line after it is skipped.
//
// DOOR.SYS (31 or 52 lines):
// | Line  | Rule                                   | Goes to                |
// |-------|----------------------------------------|------------------------|
// | 1     | port line, exact 5                     | comPort                |
// | 2     | text 5 (only when comPort is not 0)    | connectSpeed           |
// | 3     | exact 1                                | -                      |
// | 4     | text 2                                 | nodeNumber             |
// | 5     | text 5                                 | dteSpeed               |
// | 6-9   | yes/no each                            | displayOn, printerOn,  |
// |       |                                        | pageBellOn,            |
// |       |                                        | callerAlarmOn          |
// | 10    | text 25                                | userName               |
// | 11    | text 24                                | city                   |
// | 15    | text 5                                 | securityText           |
// | 19    | number 5                               | minutesLeftAtStart     |
// | 20    | exact 2: second character R on, G/E off| ansi (and ansiControl) |
// | 26    | number 5                               | userRecordNumber       |
// | 38    | yes/no                                 | errorCorrected         |
// | 39    | yes/no, ORed                           | ansiControl            |
// | 40    | exact 1                                | -                      |
// A file of exactly 31 line ends stops after line 31.
//
// DORINFOx.DEF (12 lines):
// | Line  | Rule                                   | Goes to                |
// |-------|----------------------------------------|------------------------|
// | 1-3   |                                        | -                      |
// | 4     | port line, exact 4                     | comPort                |
// | 5     | text 5 (only when comPort is not 0)    | connectSpeed           |
// | 7, 8  | first and last name joined by a blank, | userName               |
// |       | text 25                                |                        |
// | 9     | text 24                                | city                   |
// | 10    | number (whole line), bit 1: 2, 3 on    | ansi (and ansiControl) |
// | 11    | text 5                                 | securityText           |
// | 12    | number 5                               | minutesLeftAtStart     |
//
// CALLINFO.BBS (38 lines):
// | Line  | Rule                                   | Goes to                |
// |-------|----------------------------------------|------------------------|
// | 1     | text 25                                | userName               |
// | 2     | exact 1, speed code: 0 "2400", 1 "300",| connectSpeed           |
// |       | 2 "1200", 3 "9600", 4 "19200", 5       |                        |
// |       | "Local"; any other: empty              |                        |
// | 3     | text 24                                | city                   |
// | 4     | text 5                                 | securityText           |
// | 5     | number 5                               | minutesLeftAtStart     |
// | 6     | first character minus M, bit 1         | ansi (and ansiControl) |
// |       | (COLOR on, MONO off, empty off)        |                        |
// | 8     | number 5                               | userRecordNumber       |
// | 27    | exact 1                                | -                      |
// | 29    | beginning with L: "Local"              | connectSpeed           |
// | 30    | port line, exact 4 (no speed line)     | comPort                |
// | 32    | text 5                                 | dteSpeed               |
// | 34    | yes/no                                 | errorCorrected         |
// | 37    | text 2                                 | nodeNumber             |
//
// GENERIC.SYS (3 lines; the name is asked for by doorStart, ansi stays off):
// | Line  | Rule                                   | Goes to                |
// |-------|----------------------------------------|------------------------|
// | 1     |                                        | -                      |
// | 2     | port line, exact 5 (no speed line)     | comPort                |
// | 3     | number 5                               | minutesLeftAtStart     |
//
// DOOR32.SYS (11 lines, LF or CR LF; further lines ignored). Fewer than 11
// lines, or a line 1 that is not 0, 1 or 2, is unusable (2). "number" here is
// the whole line in 32 bits.
// | Line  | Rule                                   | Goes to                |
// |-------|----------------------------------------|------------------------|
// | 1     | number 0-2: 0 local, 1 serial, 2 telnet| commType; 0: comPort 0,|
// |       |                                        | "Local"; else comPort 1|
// | 2     | number, or -1 when not a number        | commHandle             |
// | 3     | text 5 (skipped when local)            | connectSpeed           |
// | 4     | BBS name; beginning with WWIV: line 9  | -                      |
// |       | counts seconds                         |                        |
// | 5     | number, clamped to 16 bits             | userRecordNumber       |
// | 6     | text 25 (the real name)                | realName; userName when|
// |       |                                        | line 7 is empty        |
// | 7     | text 25 (the handle)                   | userName               |
// | 8     | text 5                                 | securityText           |
// | 9     | number (seconds / 60 for WWIV), clamped| minutesLeftAtStart     |
// | 10    | number, 1 and above on; or a word,     | ansi (and ansiControl) |
// |       | ANSI on, anything else off             |                        |
// | 11    | text 2                                 | nodeNumber             |
// No time credit goes back through DOOR32.SYS: no BBS reads it back.
#pragma once

#include <cstdint>

// Reads a PCBoard system file into `callerInfo` and `pcboardCopy`.
int readPcboardSys(const char* path);

// Reads the text drop file of the kind in `callerInfo.dropKind`.
int readTextDropFile(const char* path);

// Why the last text drop file was unusable, for the sysop; "" otherwise.
extern const char* dropFileProblem;
