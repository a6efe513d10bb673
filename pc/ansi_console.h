// An ANSI console interpreter of the ANSI.SYS kind.
//
// It takes bytes and draws them through a set of video operations: on the
// PC those are the BIOS video functions (so the console hooks of the door see
// every line feed and cursor placement), in the tests a grid of the caller's
// screen. Understood:
//   ESC [ r ; c H   and  ESC [ r ; c f      cursor position (1-based, default 1)
//   ESC [ n A / B / C / D                    cursor up, down, right, left
//   ESC [ 2 J                                erase the screen, cursor home
//   ESC [ K                                  erase to the end of the line
//   ESC [ ... m                              SGR: 0 reset, 1 bold, 5 blink,
//                                            7 reverse, 8 concealed, 30-37, 40-47
//   ESC [ s  /  ESC [ u                      save / restore the cursor
// Other sequences are swallowed. Printable bytes (everything but CR, LF, BS,
// BEL and ESC, the CP437 graphics included) are written with the current
// attribute and advance the cursor, wrapping at column 80; CR, LF, BS and BEL
// go to the teletype. A form feed prints its glyph, unless `formFeedClears`
// (a caller's terminal program clears its screen on it).
#pragma once

#include <cstdint>

struct VideoGrid;

class VideoOps {
 public:
  constexpr VideoOps() = default;
  virtual ~VideoOps() = default;
  virtual void setCursor(int row, int column) = 0;  // 0-based
  virtual void getCursor(int& row, int& column) = 0;
  virtual void writeCharAttr(uint8_t ch, uint8_t attribute, int count) = 0;  // no cursor move
  virtual void teletype(uint8_t ch) = 0;
  virtual void scrollUp(int lines, int top, int left, int bottom, int right, uint8_t attribute) = 0;
  // A printable byte: written with `attribute` at the cursor, then the cursor
  // one column on, or a CR and LF through the teletype after column 80. The
  // default is made of the operations above.
  virtual void writeAdvance(uint8_t ch, uint8_t attribute);
};

// Video operations through int 10h of the emulated PC. The cursor is read
// from the adapter's own state, as a console driver reads the BIOS data
// area: nothing on the video vector changes what function 03h returns, and a
// printable byte would otherwise pay a third service call. Writes, cursor
// placements, scrolls and the teletype go through the vector, so its hooks
// see each of them.
class BiosVideoOps final : public VideoOps {
 public:
  constexpr BiosVideoOps() = default;
  void setCursor(int row, int column) override;
  void getCursor(int& row, int& column) override;
  void writeCharAttr(uint8_t ch, uint8_t attribute, int count) override;
  void teletype(uint8_t ch) override;
  void scrollUp(int lines, int top, int left, int bottom, int right, uint8_t attribute) override;
  void writeAdvance(uint8_t ch, uint8_t attribute) override;
};

// Video operations directly on a grid of its own (a caller's screen).
class GridVideoOps : public VideoOps {
 public:
  explicit GridVideoOps(VideoGrid& grid) : grid_(grid) {}
  void setCursor(int row, int column) override;
  void getCursor(int& row, int& column) override;
  void writeCharAttr(uint8_t ch, uint8_t attribute, int count) override;
  void teletype(uint8_t ch) override;
  void scrollUp(int lines, int top, int left, int bottom, int right, uint8_t attribute) override;

 private:
  VideoGrid& grid_;
};

class AnsiConsole {
 public:
  constexpr explicit AnsiConsole(VideoOps& ops) : ops_(ops) {}
  void put(uint8_t byte) { putThrough(ops_, byte); }
  void write(const char* bytes, int count);
  uint8_t attribute() const { return attribute_; }
  void reset();

  bool formFeedClears = false;

 protected:
  // `put` through `ops`, which are this console's operations seen as the type
  // they are: when it is final, a printable byte costs a direct call.
  template <class Ops>
  void putThrough(Ops& ops, uint8_t byte) {
    // Most bytes of a picture are printable text (every byte from 20h up
    // outside a sequence) or the bytes of a colour sequence.
    if (state_ == State::Text) {
      if (byte >= 0x20) {
        ops.writeAdvance(byte, attribute_);
        return;
      }
      if (byte == ESC) {
        state_ = State::Escape;
        return;
      }
    } else if (state_ == State::Csi) {
      auto digit = static_cast<uint8_t>(byte - '0');
      if (digit <= 9) {
        int& p = params_[lastParam_];
        if (p < 1000) p = p * 10 + digit;  // larger values mean the same as 1000
        return;
      }
      if (byte == ';') {
        if (lastParam_ < MAX_PARAMS - 1) params_[++lastParam_] = 0;  // later ones are dropped
        return;
      }
    } else if (byte == '[') {
      state_ = State::Csi;
      lastParam_ = 0;
      params_[0] = 0;  // each later parameter is cleared as it starts
      privateMode_ = false;
      return;
    }
    putControl(byte);
  }

  VideoOps& ops_;

 private:
  // Every byte putThrough does not take itself.
  void putControl(uint8_t byte);
  void finishSequence(uint8_t final);
  void selectGraphics();
  [[gnu::noinline]] void clearScreen();  // and the cursor home

  enum class State { Text, Escape, Csi };
  static constexpr int MAX_PARAMS = 16;
  static constexpr uint8_t ESC = 0x1B;

  State state_ = State::Text;
  int params_[MAX_PARAMS] = {};
  // A sequence has parameters 0 to lastParam_: one at least, since a missing
  // parameter means 0, as an empty one does.
  int lastParam_ = 0;
  bool privateMode_ = false;
  uint8_t attribute_ = 0x07;
  int savedRow_ = 0, savedColumn_ = 0;
};

// The console driver behind DOS function 02h, on the BIOS video operations.
namespace ansi_detail {
extern BiosVideoOps biosVideo;
}

class DosConsoleDriver final : public AnsiConsole {
 public:
  constexpr DosConsoleDriver() : AnsiConsole(ansi_detail::biosVideo) {}
  void put(uint8_t byte) { putThrough(ansi_detail::biosVideo, byte); }
};

namespace ansi_detail {
extern DosConsoleDriver dosConsoleDriver;
}
inline DosConsoleDriver& dosConsole() { return ansi_detail::dosConsoleDriver; }
