// The remote half of output alone: sendString of a 64 KB ANSI text through
// the serial driver, the UART model and its interrupts, onto a line that
// takes every byte at once (appended to a batch, as a host line does, but
// never written). The machine runs on the host's clock, as the door does, so
// delivery points read the clock every POINTS_PER_SERVICE points.
//
// A second figure is the whole title path: the same text a byte at a time
// through printAnsi, as the title picture goes, with the local copy drawn by
// the console driver on the emulated screen (no host console).
//
// Prints the best and median nanoseconds per byte over the rounds, and the
// serial interrupts per byte.
//
// Usage: serial_bench [rounds]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ansi_picture.h"
#include "bench/measure.h"
#include "pc/pc.h"
#include "pc/serial_line.h"
#include "pc/system_clock.h"
#include "terminal/console.h"
#include "terminal/output.h"
#include "terminal/port.h"
#include "terminal/serial.h"
#include "terminal/session_flags.h"

namespace {

constexpr size_t TEXT = 64 * 1024;
constexpr size_t BATCH = 16384;

class SinkLine : public SerialLine {
 public:
  SinkLine() { keepModemLines(LINE_CTS | LINE_DSR | LINE_DCD); }
  int receive(uint8_t*, int) override { return 0; }
  int transmitRoom() override {
    if (batch.size() >= BATCH) {
      sent += batch.size();
      batch.clear();
    }
    return static_cast<int>(BATCH - batch.size());
  }
  void transmit(const uint8_t* bytes, int count) override {
    batch.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  }
  void flush() override {
    sent += batch.size();
    batch.clear();
  }
  uint8_t modemLines() override { return LINE_CTS | LINE_DSR | LINE_DCD; }
  void setModemControl(bool, bool) override {}
  bool inputWaiting() override { return false; }
  std::string batch;
  size_t sent = 0;
};

class HostClockPc : public PcBackend {
 public:
  uint64_t monotonicMs() override { return systemMonotonicMs(); }
  void wallClock(DosDate& date, DosTime& time) override { systemWallClock(date, time); }
  bool readKey(uint16_t&) override { return false; }
  void idle(uint64_t) override {}
  void present(const VideoGrid&) override {}
  bool takeBreak() override { return false; }
  SerialLine* serialLineFor(int) override { return &line; }
  SinkLine line;
};

// The interrupt handler, counted on its way in.
InterruptHandler driverHandler = nullptr;
uint64_t interrupts = 0;
void countingHandler(Regs& r) {
  ++interrupts;
  driverHandler(r);
}

// One round of each figure; kept out of line so that an instruction count
// (valgrind --tool=callgrind) can name them.
[[gnu::noinline]] void lineRound(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) sendString(l.c_str());
  settleDevices();
}

[[gnu::noinline]] void titleRound(const std::string& text) {
  for (char c : text) {
    char one[2] = {c, '\0'};
    printAnsi(one);
  }
  settleDevices();
}

// Nanoseconds per byte of each of `rounds` runs of `round`, with the serial
// interrupts of the last one left counted.
template <typename Round>
std::vector<double> timedRounds(int rounds, Round round) {
  std::vector<double> ns;
  for (int r = 0; r < rounds; ++r) {
    interrupts = 0;
    double start = nowMs();
    round();
    ns.push_back((nowMs() - start) * 1e6 / TEXT);
  }
  return ns;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
  HostClockPc host;
  setPcBackend(&host);
  resetPc();
  callerTerminal.localMode = false;
  serialPort.comPort = 1;
  if (takeOverUart() != 1) {
    std::fprintf(stderr, "serial_bench: the port did not come up\n");
    return 1;
  }
  driverHandler = getVector(serialPort.irqVector);
  setVector(serialPort.irqVector, countingHandler);
  std::string text = ansiPicture(TEXT);
  // The driver sends a line at a time, as the output layer hands it over.
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size(); at += 80) lines.push_back(text.substr(at, 80));
  std::vector<double> ns = timedRounds(rounds, [&] { lineRound(lines); });
  host.line.flush();
  if (host.line.sent != TEXT * static_cast<size_t>(rounds)) {
    std::fprintf(stderr, "serial_bench: %zu bytes reached the line, not %zu\n", host.line.sent,
                 TEXT * static_cast<size_t>(rounds));
    return 1;
  }
  double best = *std::min_element(ns.begin(), ns.end());
  std::printf("sendString of 64 KB to a line that takes all: %.1f ns per byte best, %.1f median; "
              "%.1f bytes per serial interrupt\n",
              best, median(ns), static_cast<double>(TEXT) / static_cast<double>(interrupts));

  callerTerminal.displayOn = true;
  installConsoleHooks();  // as the door runs: the sysop's keys and status line watch every write
  ns = timedRounds(rounds, [&] { titleRound(text); });
  host.line.flush();
  if (host.line.sent != 2 * TEXT * static_cast<size_t>(rounds)) {
    std::fprintf(stderr, "serial_bench: the title path lost bytes\n");
    return 1;
  }
  std::printf("title path (printAnsi a byte at a time, local copy on the emulated screen): %.1f ns per byte best, "
              "%.1f median; %.1f bytes per serial interrupt\n",
              *std::min_element(ns.begin(), ns.end()), median(ns),
              static_cast<double>(TEXT) / static_cast<double>(interrupts));
  setVector(serialPort.irqVector, driverHandler);
  setPcBackend(nullptr);
  return 0;
}
