// The simulated PC for tests: a virtual clock, a scripted keyboard, a
// scripted caller line, and the local screen to read back.
//
// Time is virtual. It starts at the date and time the test chooses and moves
// only when the door idles or delays: then it jumps to the next event (the
// next tick, the next timed key, the end of the delay). A script of "three idle
// minutes" therefore runs in milliseconds and gives exact timings.
//
// Keys typed with typeKeys/pressKey reach the keyboard one at a time, each when
// the door next idles with an empty keyboard: as a person types after the
// screen has asked. Keys given a virtual time arrive at that time.
//
// A door that waits while the script has nothing left would wait forever; once
// virtual time passes `idleLimitMs` beyond the last scripted event, the
// simulation throws ScriptExhausted so the test fails with a message.
//
// The caller's line is the line behind every COM port (and every FOSSIL
// port): bytes the door sends are recorded at once, unless the test stalls
// the caller (back-pressure); bytes the caller types reach the UART as fast as
// its FIFO takes them. Idling ends at once while the UART is taking them, so
// a burst is read at the rate the door reads, not one tick per byte. The
// modem lines (DCD, CTS, DSR) are scripted, also at virtual times, and every
// change of DTR is recorded with its time.
//
// One SimPc at a time; it installs itself as the PC's backend, and resets the
// machine (vectors, PIC, screen, keyboard) when constructed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/pc.h"
#include "pc/serial_line.h"
#include "pc/video.h"

struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SimPc : public PcBackend, public SerialLine {
 public:
  explicit SimPc(DosDate date = {2026, 12, 22}, DosTime time = {10, 0, 0});
  ~SimPc() override;
  SimPc(const SimPc&) = delete;
  SimPc& operator=(const SimPc&) = delete;

  // Keyboard script.
  void typeKeys(const char* text);            // ordinary keys, "\r" is Enter
  void pressKey(uint16_t keyWord);            // any key word (F-keys, Alt-letters)
  void keyAt(uint64_t atMs, uint16_t keyWord);
  void pressBreak() { breakPending_ = true; }
  void signalHangUp() { hangUpSignalled_ = true; }  // the host's SIGHUP/SIGTERM with a line in use
  bool keysLeft() const { return !typed_.empty() || !timed_.empty(); }

  // The caller's side of the line.
  void callerTypes(const std::string& bytes); // reaches the receive side when the door idles
  void callerTypesAt(uint64_t atMs, const std::string& bytes);  // ... at a virtual time
  std::string takeCallerBytes();              // what the caller received since the last call
  const std::string& callerBytes() const { return received_; }
  void setCarrier(bool up) { dcd_ = up; }
  void setCts(bool up) { cts_ = up; }
  void carrierAt(uint64_t atMs, bool up);     // DCD changes at a virtual time
  // The line takes no bytes while stalled: a caller who stopped reading.
  void stallCaller(bool stalled) { stalled_ = stalled; }
  // Receive errors (LSR bits: overrun, parity, framing, break) the line
  // reports at the UART's next look, as a serial device would.
  void lineErrors(uint8_t lsrBits) { lineErrors_ |= lsrBits; }
  struct DtrChange {
    uint64_t atMs;
    bool up;
  };
  const std::vector<DtrChange>& dtrChanges() const { return dtrChanges_; }
  bool dtrUp() const { return dtr_; }
  UartKind uart = UartKind::Uart16550A;       // the card the serial ports carry

  // Virtual time.
  uint64_t nowMs() const { return nowMs_; }
  void advanceMs(uint64_t ms) { nowMs_ += ms; }
  uint64_t idleLimitMs = 6ull * 3600 * 1000;

  // The local screen.
  std::string localRow(int row) const { return videoGrid.rowText(row); }
  std::string localScreen() const;  // all rows, trailing blank rows dropped
  uint8_t localAttributeAt(int row, int column) const { return videoGrid.cells[row][column].attribute; }

  // PcBackend
  uint64_t monotonicMs() override { return nowMs_; }
  bool clockIsCheap() const override { return true; }
  void wallClock(DosDate& date, DosTime& time) override;
  bool readKey(uint16_t& key) override;
  void idle(uint64_t untilMs) override;
  void present(const VideoGrid&) override { ++presents; }
  bool takeBreak() override;
  SerialLine* serialLineFor(int) override { return this; }
  UartKind uartKind() override { return uart; }
  bool lineHangUpSignalled() override { return hangUpSignalled_; }
  bool runProgram(const char* path) override;

  // Programs the door ran (DOS 4Bh), and what running one does: by default it
  // starts and ends at once; a test may let time pass or refuse the start.
  std::vector<std::string> programsRun;
  std::function<bool(SimPc&)> onRunProgram;
  // Called whenever the door idles, before the script moves on (tests look at
  // the screen in the middle of a loop that ends by itself).
  std::function<void(SimPc&)> onIdle;

  // SerialLine
  int receive(uint8_t* bytes, int max) override;
  int transmitRoom() override { return stalled_ ? 0 : 1 << 16; }
  // A stalled caller keeps a polling driver waiting as the host's line does:
  // until the next tick.
  bool awaitRoom(uint64_t untilMs, int alsoFd) override;
  void transmit(const uint8_t* bytes, int count) override;
  uint8_t modemLines() override;
  void setModemControl(bool dtr, bool rts) override;
  bool inputWaiting() override { return !lineIn_.empty(); }
  uint8_t takeLineErrors() override {
    uint8_t errors = lineErrors_;
    lineErrors_ = 0;
    return errors;
  }

  uint64_t presents = 0;

 private:
  struct TimedKey {
    uint64_t atMs;
    uint16_t key;
  };
  int64_t startDay_;         // days since 1970-01-01 of the start date
  uint64_t startSecondOfDay_;
  uint64_t nowMs_ = 0;
  uint64_t lastEventMs_ = 0;
  std::deque<uint16_t> typed_;
  std::deque<TimedKey> timed_;
  std::deque<uint16_t> ready_;      // released to the keyboard
  std::deque<uint8_t> lineIn_;      // on the receive side now
  std::deque<uint8_t> callerQueue_; // typed by the caller, not yet arrived
  std::string received_;
  std::string sent_;
  bool breakPending_ = false;
  bool hangUpSignalled_ = false;
  struct TimedCarrier {
    uint64_t atMs;
    bool up;
  };
  std::deque<TimedCarrier> carrierEvents_;
  struct TimedBytes {
    uint64_t atMs;
    std::string bytes;
  };
  std::deque<TimedBytes> timedBytes_;
  uint8_t lineErrors_ = 0;
  bool dcd_ = true, cts_ = true, dsr_ = true, dtr_ = true, stalled_ = false;  // DTR as the BBS left it
  std::vector<DtrChange> dtrChanges_;
  uint64_t lineReads_ = 0, lineReadsAtIdle_ = 0;
};

// Renders a caller's byte stream through the same ANSI interpreter into an
// 80x25 grid, as a terminal program would show it (a form feed clears).
class CallerScreen {
 public:
  CallerScreen();
  void feed(const std::string& bytes);
  std::string row(int r) const { return grid_.rowText(r); }
  std::string text() const;  // all rows joined with "\n", trailing blank rows dropped
  const VideoGrid& grid() const { return grid_; }

 private:
  VideoGrid grid_;
};
