// Asking the caller's terminal what it speaks, the way BBSes tell an ANSI
// terminal from a plain one when no drop file says: the cursor-position
// request ESC [ 6 n, which every ANSI terminal (the BBS terminal programs,
// xterm and its family, PuTTY, the Linux console, web terminals) answers at
// once with ESC [ row ; column R, and a plain one ignores or shows.
//
// An ANSI terminal is then asked once more, after the two bytes of one
// UTF-8 character: a UTF-8 terminal shows one character and its cursor moves
// one column, a terminal of an 8-bit character set (CP437, as the BBS
// terminal programs) shows two. What the probe wrote is erased again.
#pragma once

#include <cstdint>

// How long the caller's terminal has to answer each request: a round trip
// over any line a caller uses, with room to spare.
constexpr uint32_t ANSI_PROBE_WAIT_MS = 1000;

struct CallerTerminalAnswer {
  bool ansi;  // the terminal answered the request
  bool utf8;  // and showed a UTF-8 character as one
};

// Sends the requests to the caller and waits up to waitMs for each answer.
// The caller's bytes that arrive meanwhile are taken with the answers: a
// caller does not type before the first screen. Nothing at all (no request
// sent) when the session is local or the caller's line is down.
CallerTerminalAnswer askCallerTerminal(uint32_t waitMs = ANSI_PROBE_WAIT_MS);
