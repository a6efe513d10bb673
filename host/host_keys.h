// Host terminal input decoded into BIOS key words (scan code in the high byte,
// character in the low byte), for the terminals sysops use: xterm and its
// kin, tmux and screen, the Linux console, with TERM set as those set it.
//
// The decoder is fed the raw bytes the terminal sends and gives one key word
// at a time:
//   - function keys F1-F12 as xterm (ESC O P.. / ESC [ 15~..), rxvt and the
//     VT220 family (ESC [ 11~..) and the Linux console (ESC [ [ A..E) send
//     them, plus whatever the terminal's own description names (`addSequence`);
//     cursor, Home, End, PgUp, PgDn, Ins, Del likewise. A key sent with a
//     modifier (ESC [ 15;5~) has no word of its own on the PC and is dropped,
//     so Ctrl-F8 never ends the door by accident;
//   - Alt plus a letter as ESC followed by the letter, or as the letter with
//     the meta bit (80h) set, when that byte is not part of a UTF-8 character;
//   - a lone ESC is the Esc key once `ESCAPE_WAIT_MS` have passed without the
//     rest of a sequence (`next` with `timedOut`);
//   - CR and LF are Enter, DEL and BS Backspace, Tab Tab; other characters
//     are their CP437 byte (UTF-8 decoded when the terminal speaks it), and
//     characters CP437 lacks are dropped.
// An unknown escape sequence (a mouse report, a focus event) is swallowed
// whole rather than typed into the door as letters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int ESCAPE_WAIT_MS = 100;

class HostKeyDecoder {
 public:
  explicit HostKeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  void setUtf8(bool utf8) { utf8_ = utf8; }
  // A sequence the terminal's description gives for a key (terminfo kf5 etc.).
  void addSequence(const std::string& bytes, uint16_t key);

  void feed(const uint8_t* bytes, size_t count);
  void feed(const std::string& bytes) { feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

  // The next key word. False when nothing complete is there; `waiting()` then
  // tells whether a partial sequence is held, which `timedOut` completes as
  // it stands (a lone ESC becomes Esc).
  bool next(uint16_t& key, bool timedOut = false);
  bool waiting() const { return !pending_.empty(); }

 private:
  enum class Match { None, Partial, Key, Dropped };
  Match escape(size_t& length, uint16_t& key, bool timedOut) const;
  Match character(size_t& length, uint16_t& key, bool timedOut) const;

  bool utf8_;
  std::vector<std::pair<std::string, uint16_t>> sequences_;
  std::string pending_;
};
