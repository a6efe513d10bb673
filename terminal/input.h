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

#include "pc/keyboard.h"

constexpr int LINE_BUFFER_SIZE = 128;

extern uint16_t keySource;        // 0 none, 1 local keyboard, 2 remote
extern uint16_t lastLocalKey;
extern int16_t extendedPending;   // the last local key was an untaken extended key
extern int16_t remoteNulPending;  // a NUL came; the next byte completes a two-byte key
// Initially the start-up's name prompt (45 characters); overwritten by each
// readCommandLine.
extern char lineBuffer[LINE_BUFFER_SIZE];

// The hooks the door installs under the input layer, as one record. Each
// may be null, as all are at program start:
//   turnCheck    runs at the start of every pollKey (the session's time
//                limit, from the moment its clock starts);
//   statusRedraw runs in pollKey while the minute flag is set (without it
//                the flag stays set);
//   hotKey       sees every extended local key first and returns whether it
//                took it (without it every extended key reaches the program).
struct InputHooks {
  void (*turnCheck)() = nullptr;
  void (*statusRedraw)() = nullptr;
  bool (*hotKey)(uint16_t keyWord) = nullptr;
};
void setInputHooks(const InputHooks& hooks);
const InputHooks& inputHooks();

// `wait`: how long an ask of the local keyboard may sleep when no key waits
// (pc/keyboard.h). Tick for a loop whose turns are timed, Long for a loop
// that only waits for a key. Either way no sleep while the caller's bytes
// wait unread in the driver's queue.
uint16_t pollKey(KeyWait wait = KeyWait::Tick);        // one turn of every wait loop
uint16_t pollLocalKey(KeyWait wait = KeyWait::Tick);   // local keyboard alone, no session checks
uint16_t pollRemoteKey();                              // remote bytes alone
int localKeyPoll(KeyWait wait = KeyWait::Tick);        // 0 none, 1 ordinary key, 2 untaken extended key
int keyIs(uint16_t key, KeyWait wait = KeyWait::Tick); // pollKey once, compared with key
// pollKey's session checks and the local keyboard (the sysop's hot keys; an
// ordinary local key is dropped), asked without sleeping, for a wait that
// is not for a key (output waiting for room): the caller's bytes stay
// queued for the next prompt.
void sessionTurn();
uint16_t waitAnyKey();     // the key, or 1 when the session ends first
void waitEnter();          // " Press (Enter) to continue: ", Enter, prompt erased
// Line input with echo into buffer, which must hold max + 1 bytes.
void readLine(char* buffer, int16_t max);
void readCommandLine();    // into lineBuffer (127 at most), upper-cased
void readCommandLineErase(int16_t promptLength);

void resetInput();         // program-start state, hooks removed (tests)
