// The cursor-position requests and their answers.
#include "terminal/ansi_probe.h"

#include "pc/clock.h"
#include "terminal/serial.h"
#include "terminal/session_flags.h"

namespace {

const char REQUEST[] = "\x1b[6n";
const char UTF8_SAMPLE[] = "\xC3\xA9";      // e acute: one column in UTF-8, two in an 8-bit set
const char BLANK_REQUEST[] = "\r    \r";    // over "[6n" or "^[[6n" on a plain terminal
const char ERASE_LINE[] = "\r\x1b[K";       // the sample, on an ANSI terminal
constexpr uint32_t STEP_MS = 10;
constexpr int32_t NUMBER_CEILING = 99999;

// ESC [ row ; column R, byte by byte; anything else starts it over.
class ReportReader {
 public:
  // True when the byte completes a report; column() is then its column.
  bool feed(uint8_t b) {
    switch (state_) {
      case State::Start:
        if (b == 0x1B) state_ = State::Escape;
        return false;
      case State::Escape:
        state_ = b == '[' ? State::Row : b == 0x1B ? State::Escape : State::Start;
        row_ = column_ = 0;
        return false;
      case State::Row:
      case State::Column: {
        int32_t& n = state_ == State::Row ? row_ : column_;
        if (b >= '0' && b <= '9') {
          if (n <= NUMBER_CEILING) n = n * 10 + (b - '0');
          return false;
        }
        if (b == ';' && state_ == State::Row) {
          state_ = State::Column;
          return false;
        }
        const bool done = b == 'R' && state_ == State::Column;
        state_ = b == 0x1B ? State::Escape : State::Start;
        return done;
      }
    }
    return false;
  }
  int32_t column() const { return column_; }

 private:
  enum class State : uint8_t { Start, Escape, Row, Column };
  State state_ = State::Start;
  int32_t row_ = 0, column_ = 0;
};

// Sends the request and waits for its answer: the column, or -1 for none.
int32_t askCursorColumn(uint32_t waitMs) {
  sendString(REQUEST);
  ReportReader reader;
  for (uint32_t waited = 0; waited <= waitMs && !remoteOff; waited += STEP_MS) {
    while (receiveCount() != 0)
      if (reader.feed(receiveChar())) return reader.column();
    delayMs(STEP_MS);
  }
  return -1;
}

}  // namespace

CallerTerminalAnswer askCallerTerminal(uint32_t waitMs) {
  CallerTerminalAnswer answer{false, false};
  if (callerTerminal.localMode || remoteOff || !serialPort.portActive) return answer;
  const int32_t before = askCursorColumn(waitMs);
  if (before < 0) {
    if (!remoteOff) sendString(BLANK_REQUEST);
    return answer;
  }
  answer.ansi = true;
  sendString(UTF8_SAMPLE);
  const int32_t after = askCursorColumn(waitMs);
  answer.utf8 = after == before + 1;
  if (!remoteOff) sendString(ERASE_LINE);
  return answer;
}
