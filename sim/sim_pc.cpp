// Simulated PC.
#include "sim/sim_pc.h"

#include <cstring>
#include <memory>

#include "pc/ansi_console.h"

namespace {

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day at its end; January and February
  // belong to the year before. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe
  // 135080, and 4 * 146097 + 135080 - 719468 gives day 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Division in C++ rounds towards zero, so a negative z is shifted first to make the era round
  // down and keep doe within 0 .. 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The subtractions take out the leap days before dividing by 365. Day 0 gives doe 135080, so
  // (135080 - 92 + 3 - 0) / 365 = 369; doy is 306 and mp 10, which is January 1, and the last line
  // moves the year on to 1970.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

std::string joinRows(const VideoGrid& g) {
  std::string out;
  // Empty rows after the last one with text are dropped, those between are kept as empty lines,
  // and no newline ends the text. A blank grid leaves last at -1 and gives an empty string.
  int last = -1;
  for (int r = 0; r < SCREEN_ROWS; ++r)
    if (g.rowText(r)[0]) last = r;
  for (int r = 0; r <= last; ++r) {
    out += g.rowText(r);
    if (r < last) out += '\n';
  }
  return out;
}

}  // namespace

SimPc::SimPc(DosDate date, DosTime time)
    : startDay_(daysFromCivil(date.year, date.month, date.day)),
      startSecondOfDay_(static_cast<uint64_t>(time.hour) * 3600 + time.minute * 60u + time.second) {
  setPcBackend(this);
  resetPc();
}

SimPc::~SimPc() {
  // A newer SimPc may already have taken over (pc = make_unique<SimPc>(...)).
  if (&pcBackend() == this) {
    resetPc();  // no card or driver keeps pointing at this line
    setPcBackend(nullptr);
  }
}

void SimPc::typeKeys(const char* text) {
  // The cast keeps characters above 127 from being sign-extended into a different 16-bit key word.
  for (const char* p = text; *p; ++p) typed_.push_back(static_cast<uint8_t>(*p));
}

void SimPc::pressKey(uint16_t keyWord) { typed_.push_back(keyWord); }

void SimPc::keyAt(uint64_t atMs, uint16_t keyWord) {
  // The list stays sorted by time, and <= puts a new key behind those of the same time, so equal
  // times keep the order of the calls. readKey and idle look only at the front and rely on this.
  auto it = timed_.begin();
  while (it != timed_.end() && it->atMs <= atMs) ++it;
  timed_.insert(it, TimedKey{atMs, keyWord});
}

void SimPc::callerTypes(const std::string& bytes) {
  // These bytes are not on the line yet: receive sees them only after idle has moved them to
  // lineIn_.
  for (char c : bytes) callerQueue_.push_back(static_cast<uint8_t>(c));
}

void SimPc::callerTypesAt(uint64_t atMs, const std::string& bytes) {
  auto it = timedBytes_.begin();
  while (it != timedBytes_.end() && it->atMs <= atMs) ++it;
  timedBytes_.insert(it, TimedBytes{atMs, bytes});
}

std::string SimPc::takeCallerBytes() {
  std::string out;
  // The swap empties sent_, so each call gives only what was transmitted since the last one;
  // received_ keeps the full history.
  out.swap(sent_);
  return out;
}

int SimPc::receive(uint8_t* bytes, int max) {
  int n = 0;
  while (n < max && !lineIn_.empty()) {
    bytes[n++] = lineIn_.front();
    lineIn_.pop_front();
  }
  // idle compares this count with its last value to tell whether the bytes on the line are still
  // being taken.
  lineReads_ += static_cast<uint64_t>(n);
  return n;
}

void SimPc::transmit(const uint8_t* bytes, int count) {
  received_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  sent_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

uint8_t SimPc::modemLines() {
  // Carrier changes take effect when the lines are read, not when their time comes. If several are
  // due, the last one decides.
  while (!carrierEvents_.empty() && carrierEvents_.front().atMs <= nowMs_) {
    dcd_ = carrierEvents_.front().up;
    carrierEvents_.pop_front();
  }
  return static_cast<uint8_t>((dcd_ ? LINE_DCD : 0) | (cts_ ? LINE_CTS : 0) | (dsr_ ? LINE_DSR : 0));
}

void SimPc::setModemControl(bool dtr, bool) {
  // Only real changes are logged, so setting the same DTR again adds no entry to dtrChanges_.
  if (dtr == dtr_) return;
  dtr_ = dtr;
  dtrChanges_.push_back(DtrChange{nowMs_, dtr});
}

void SimPc::carrierAt(uint64_t atMs, bool up) {
  auto it = carrierEvents_.begin();
  while (it != carrierEvents_.end() && it->atMs <= atMs) ++it;
  carrierEvents_.insert(it, TimedCarrier{atMs, up});
}

void SimPc::wallClock(DosDate& date, DosTime& time) {
  // The date follows from the simulated milliseconds alone. A start at 23:59:30 is second 86370;
  // 45000 ms later the sum is 86415, which is one day on and 00:00:15.
  uint64_t seconds = startSecondOfDay_ + nowMs_ / 1000;
  int64_t day = startDay_ + static_cast<int64_t>(seconds / 86400);
  uint64_t sod = seconds % 86400;
  int y;
  unsigned m, d;
  civilFromDays(day, y, m, d);
  date = DosDate{static_cast<int16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
  time = DosTime{static_cast<uint8_t>(sod / 3600), static_cast<uint8_t>(sod / 60 % 60), static_cast<uint8_t>(sod % 60)};
}

bool SimPc::readKey(uint16_t& key) {
  // Timed keys that are due join behind the keys already waiting. Keys from typeKeys and pressKey
  // get into ready_ only through idle, so polling without idling never sees them.
  while (!timed_.empty() && timed_.front().atMs <= nowMs_) {
    ready_.push_back(timed_.front().key);
    timed_.pop_front();
  }
  if (ready_.empty()) return false;
  key = ready_.front();
  ready_.pop_front();
  return true;
}

bool SimPc::runProgram(const char* path) {
  // Logged before the hook runs, so the hook finds its own program at the end of programsRun.
  programsRun.emplace_back(path);
  return onRunProgram ? onRunProgram(*this) : true;
}

void SimPc::idle(uint64_t untilMs) {
  // The simulated clock moves only when nothing is left to hand over: each call either delivers
  // waiting input and returns at the same time, or jumps ahead. The hook comes first, so what it
  // queues can be delivered in this very call.
  if (onIdle) onIdle(*this);
  // Bytes on the line that the UART is still taking: no time passes.
  bool lineMoving = !lineIn_.empty() && lineReads_ != lineReadsAtIdle_;
  // Stored before the return, so the next call counts only newer reads. If nobody reads in
  // between, the bytes left on the line no longer hold the clock back.
  lineReadsAtIdle_ = lineReads_;
  if (lineMoving) return;
  // Due bytes go through callerQueue_, behind what was typed earlier, and reach the line just
  // below if it is empty.
  while (!timedBytes_.empty() && timedBytes_.front().atMs <= nowMs_) {
    callerTypes(timedBytes_.front().bytes);
    timedBytes_.pop_front();
  }
  // The door is waiting: the next typed key, or the caller's bytes, arrive now.
  if (!callerQueue_.empty() && lineIn_.empty()) {
    // A caller's line delivers what was typed in one go (a burst).
    while (!callerQueue_.empty()) {
      lineIn_.push_back(callerQueue_.front());
      callerQueue_.pop_front();
    }
    lastEventMs_ = nowMs_;
    return;
  }
  // One key per call, and only once the previous ones have been read, so a program that flushes
  // its keyboard does not lose the rest of the script.
  if (!typed_.empty() && ready_.empty()) {
    ready_.push_back(typed_.front());
    typed_.pop_front();
    lastEventMs_ = nowMs_;
    return;
  }
  // Jumps to the nearest event, not past it: at 1000 ms with untilMs 5000, a key at 3000 and a
  // carrier change at 4000, the clock stops at 3000.
  uint64_t target = untilMs;
  if (!timed_.empty() && timed_.front().atMs < target) target = timed_.front().atMs;
  if (!carrierEvents_.empty() && carrierEvents_.front().atMs < target) target = carrierEvents_.front().atMs;
  if (!timedBytes_.empty() && timedBytes_.front().atMs < target) target = timedBytes_.front().atMs;
  if (target > nowMs_) nowMs_ = target;
  // Only a scripted event that is due restarts the limit below; merely reaching untilMs does not.
  // A wait without input therefore ends in an exception instead of an endless loop.
  if (!timed_.empty() && timed_.front().atMs <= nowMs_) lastEventMs_ = nowMs_;
  if (!timedBytes_.empty() && timedBytes_.front().atMs <= nowMs_) lastEventMs_ = nowMs_;
  if (!carrierEvents_.empty() && carrierEvents_.front().atMs <= nowMs_) lastEventMs_ = nowMs_;
  if (nowMs_ > lastEventMs_ + idleLimitMs)
    throw ScriptExhausted("simulated PC: the script has run out and the door is still waiting");
}

bool SimPc::awaitRoom(uint64_t untilMs, int) {
  if (!stalled_ || untilMs <= nowMs_) return false;
  // Unlike idle, this goes straight to untilMs, even past scripted events. The result is false on
  // every path; a line that is not stalled costs no time.
  nowMs_ = untilMs;
  // What the caller types meanwhile arrives, as it would on the host.
  while (!timedBytes_.empty() && timedBytes_.front().atMs <= nowMs_) {
    // Goes directly to lineIn_, where receive can take it without an idle in between.
    for (char c : timedBytes_.front().bytes) lineIn_.push_back(static_cast<uint8_t>(c));
    timedBytes_.pop_front();
    lastEventMs_ = nowMs_;
  }
  if (nowMs_ > lastEventMs_ + idleLimitMs)
    throw ScriptExhausted("simulated PC: the caller's line stays stalled and the door is still waiting");
  return false;
}

bool SimPc::takeBreak() {
  // Reading the break clears it, so each one is reported once.
  bool b = breakPending_;
  breakPending_ = false;
  return b;
}

std::string SimPc::localScreen() const { return joinRows(videoGrid); }

CallerScreen::CallerScreen() {
  // Has to come before clear, whose settings it would otherwise wipe out.
  std::memset(&grid_, 0, sizeof grid_);
  grid_.clear(0x07);
}

void CallerScreen::feed(const std::string& bytes) {
  // The grid outlives the call, so what successive feeds draw adds up in it.
  GridVideoOps ops(grid_);
  // The interpreter is kept per feed; a sequence split across feeds is rare in
  // tests, which feed whole screens.
  AnsiConsole console(ops);
  console.formFeedClears = true;
  for (char c : bytes) console.put(static_cast<uint8_t>(c));
}

std::string CallerScreen::text() const { return joinRows(grid_); }
