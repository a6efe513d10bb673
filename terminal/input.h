// The input layer: one stream of key codes from the local keyboard and the
// remote caller, the per-turn session checks, and the waits and line input
// built on them.
//
// Key codes are 16-bit: 0 no key; 1-255 an ordinary key's character; an
// extended local key that the sysop's hot-key handler did not take is its
// keyboard word (scan code * 256). A caller's NUL followed by any byte but 0Eh
// is a two-byte key and gives 13 (Enter); NUL 0Eh gives nothing and keeps
// waiting for the second byte. A caller's bytes are taken in the caller's
// charset (caller_charset.h): keys are CP437 whatever the caller's terminal;
// a terminal's escape sequence for a cursor or function key is one key or
// none (caller_keys.h). In a typed line DEL (7Fh), which most terminals send
// for Backspace, erases like Backspace.
//
// Every wait loop ends when sessionEnded is set; the partial line stays in
// the buffer and the callers test sessionEnded afterwards. Main flow only.
#pragma once

#include <cstdint>

constexpr int LINE_BUFFER_SIZE = 128;

extern uint16_t keySource;        // 0 none, 1 local keyboard, 2 remote
extern uint16_t lastLocalKey;
extern int16_t extendedPending;   // the last local key was an untaken extended key
extern int16_t remoteNulPending;  // a NUL came; the next byte completes a two-byte key
// Initially the start-up's name prompt (45 characters); overwritten by each
// readCommandLine.
extern char lineBuffer[LINE_BUFFER_SIZE];

// Run at the start of every pollKey: the door installs its time-limit check
// here when its session clock starts. None until then.
using TurnCheck = void (*)();
extern TurnCheck turnCheck;

uint16_t pollKey();        // one turn of every wait loop
uint16_t pollLocalKey();   // local keyboard alone, no session checks
uint16_t pollRemoteKey();  // remote bytes alone
int localKeyPoll();        // 0 none, 1 ordinary key, 2 untaken extended key
int keyIs(uint16_t key);   // pollKey once, compared with key
uint16_t waitAnyKey();     // the key, or 1 when the session ends first
void waitEnter();          // " Press (Enter) to continue: ", Enter, prompt erased
// Line input with echo into buffer, which must hold max + 1 bytes.
void readLine(char* buffer, int16_t max);
void readCommandLine();    // into lineBuffer (127 at most), upper-cased
void readCommandLineErase(int16_t promptLength);

// The door session installs the status line's redraw, run by pollKey while
// the minute flag is set, and the sysop's hot-key handler, which sees every
// extended local key first and returns whether it took it. Without them the
// flag stays set and every extended key reaches the program.
using StatusRedrawHook = void (*)();
using HotKeyHook = bool (*)(uint16_t keyWord);
void setInputHooks(StatusRedrawHook statusRedraw, HotKeyHook hotKey);

void resetInput();         // program-start state, hooks removed (tests)
