// Host lines: serial devices and connections.
#include "host/host_lines.h"

#include <errno.h>
#include <linux/serial.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "host/host_console.h"
#include "pc/line_choice.h"
#include "pc/serial_line.h"
#include "pc/system_clock.h"
#include "pc/telnet.h"
#include "pc/uart_registers.h"

namespace {

constexpr size_t BATCH_SIZE = 4096;
// The most the output batch may hold before the caller's bytes are no longer
// read: telnet answers what it reads, and a caller who sends commands without
// reading the answers would otherwise grow the batch for ever. Past it the
// door waits for the caller to take its output (back-pressure); the batch
// then never holds more than this and one read's answers.
constexpr size_t BATCH_CEILING = 4 * BATCH_SIZE;
constexpr uint64_t FLUSH_AFTER_MS = 5;
constexpr uint64_t LOOK_EVERY_MS = 1;
constexpr int CALLS_PER_CLOCK_LOOK = 8;
constexpr int RELEASE_FLUSH_MS = 2000;

volatile sig_atomic_t hangUpSignal = 0;
volatile sig_atomic_t linesInUse = 0;
// The modem lines connections keep for the UART's MSR reads, which a
// hang-up signal takes DCD from at once.
constexpr int MAX_KEPT_LINES = 16;
volatile int* volatile keptLineCells[MAX_KEPT_LINES] = {};
static_assert(sizeof(sig_atomic_t) == sizeof(int), "the kept lines are written in a signal handler");
std::string failures;
bool lineNotOpened = false;

// The lines' descriptors as they were before the door changed them, for the
// crash handler, which can reach no object: fixed slots, complete before
// their flag is set, read with async-signal-safe calls only.
constexpr int CRASH_SLOTS = 8;
struct CrashRestore {
  int fd;
  int flags;       // file status flags before O_NONBLOCK, -1 when not read
  bool hasTermios;
  termios modes;
  int modemBits;   // DTR and RTS as found (a serial device), -1 for none
};
CrashRestore crashSlots[CRASH_SLOTS];
volatile sig_atomic_t crashSlotUsed[CRASH_SLOTS] = {};

int keepForCrash(int fd, int flags, const termios* modes) {
  for (int i = 0; i < CRASH_SLOTS; ++i) {
    if (crashSlotUsed[i]) continue;
    crashSlots[i].fd = fd;
    crashSlots[i].flags = flags;
    crashSlots[i].hasTermios = modes != nullptr;
    crashSlots[i].modemBits = -1;
    if (modes) crashSlots[i].modes = *modes;
    crashSlotUsed[i] = 1;
    return i;
  }
  return -1;
}

void forgetForCrash(int& slot) {
  if (slot >= 0) crashSlotUsed[slot] = 0;
  slot = -1;
}

// The PC's own clock source: a second clock read after a sleep would cost
// the idle door a cold clock page at every tick.
uint64_t coarseMs() { return systemMonotonicMs(); }

bool lostPeer(int error) { return error == EIO || error == ECONNRESET || error == EPIPE || error == ENOTCONN; }

// What both kinds share: the descriptors, raw mode, batching, reads.
class DescriptorLine : public SerialLine {
 public:
  DescriptorLine(int in, int out, bool own) : in_(in), out_(out), own_(own) {
    linesInUse = linesInUse + 1;
    inFlags_ = fcntl(in_, F_GETFL);
    outFlags_ = fcntl(out_, F_GETFL);
    if (inFlags_ >= 0) fcntl(in_, F_SETFL, inFlags_ | O_NONBLOCK);
    if (out_ != in_ && outFlags_ >= 0) fcntl(out_, F_SETFL, outFlags_ | O_NONBLOCK);
    tty_ = isatty(in_);
    if (tty_ && tcgetattr(in_, &savedTermios_) == 0) {
      termiosSaved_ = true;
      termios raw = savedTermios_;
      // Raw bytes both ways; the speed, character size, parity and stop bits
      // stay as the BBS set them.
      raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
      raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      raw.c_cflag |= CREAD | CLOCAL;  // the watchdog, not the kernel, acts on DCD
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      tcsetattr(in_, TCSANOW, &raw);
    }
    crashSlot_ = keepForCrash(in_, inFlags_, termiosSaved_ ? &savedTermios_ : nullptr);
    if (out_ != in_) crashOutSlot_ = keepForCrash(out_, outFlags_, nullptr);
    batch_.reserve(BATCH_SIZE);
  }

  ~DescriptorLine() override { release(); }

  int receive(uint8_t* bytes, int max) override {
    if (gone_ || released_ || max <= 0) return 0;
    // Unless input is known to wait, the clock is looked at on every few
    // calls only: the UART calls at every service, microseconds apart while
    // the door is busy, and a clock read costs more than the rest of a call.
    if (!readable_ && ++callsSinceClock_ < CALLS_PER_CLOCK_LOOK) return 0;
    callsSinceClock_ = 0;
    uint64_t now = coarseMs();
    if (!batch_.empty() && !blocked_ && now - batchSince_ >= FLUSH_AFTER_MS) flush();
    if (!readable_ && now - lastLook_ < LOOK_EVERY_MS) return 0;
    lastLook_ = now;
    if (batch_.size() >= BATCH_CEILING) {
      flush();
      if (batch_.size() >= BATCH_CEILING) {
        readable_ = false;
        return 0;  // not read until the caller reads
      }
    }
    readable_ = false;
    ssize_t n = read(in_, bytes, static_cast<size_t>(max));
    if (n > 0) {
      readable_ = n == max;  // there may be more
      return static_cast<int>(n);
    }
    // A raw tty with nothing waiting reads 0; only elsewhere is 0 the end.
    if ((n == 0 && (!tty_ || hangUpSeen_)) || (n < 0 && (lostPeer(errno) || errno == EBADF))) peerGone();
    return 0;
  }

  int transmitRoom() override {
    if (gone_ || released_) return 1 << 16;  // a dead line swallows everything
    // A descriptor that refused the last write is asked again only once it
    // has said it can take more (awaitRoom, the idle wait), not at every
    // service of the UART.
    if (batch_.size() >= BATCH_SIZE && !blocked_) flush();
    if (gone_) return 1 << 16;
    return static_cast<int>(BATCH_SIZE - batch_.size());
  }

  // The peer takes bytes slowly or not at all: sleep until the descriptor
  // can take more, the sysop presses a key or `untilMs` comes (a signal, a
  // hang-up among them, cuts the sleep short too), so that the watchdog,
  // the time limit, the sysop's keys and a hang-up keep working. A slow
  // caller then costs a wake-up per chunk the kernel takes, not a retry
  // every millisecond.
  bool outputHeld() override { return !batch_.empty() && !gone_ && !released_; }

  bool awaitRoom(uint64_t untilMs, int alsoFd) override {
    if (gone_ || released_ || batch_.size() < BATCH_SIZE) return false;
    uint64_t now = coarseMs();
    pollfd p[2] = {{out_, POLLOUT, 0}, {alsoFd, POLLIN, 0}};
    int ready = poll(p, alsoFd >= 0 ? 2 : 1, untilMs > now ? static_cast<int>(untilMs - now) : 0);
    if ((ready > 0 && p[0].revents) || !blocked_) flush();
    return ready > 0 && alsoFd >= 0 && p[1].revents;
  }

  void transmit(const uint8_t* bytes, int count) override {
    if (gone_ || released_) return;
    if (batch_.empty()) batchSince_ = coarseMs();
    batch_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  }

  void flush() override {
    while (!batch_.empty() && !gone_) {
      ssize_t n = write(out_, batch_.data(), batch_.size());
      if (n > 0) {
        blocked_ = false;
        batch_.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        blocked_ = true;
        return;
      }
      peerGone();
    }
  }

  int pollDescriptor() override { return (gone_ || released_) ? -1 : in_; }
  // Output the descriptor would not take yet wakes the door as soon as it
  // can, rather than at the next tick.
  // A full batch stops the reading, so input does not wake the door then.
  short pollEvents() override {
    return static_cast<short>((batch_.size() < BATCH_CEILING ? POLLIN : 0) | (!batch_.empty() && out_ == in_ ? POLLOUT : 0));
  }
  void polled(short revents) override {
    if (revents & POLLOUT) flush();
    if (revents & (POLLIN | POLLHUP | POLLERR))
      readable_ = true;
    else
      lastLook_ = coarseMs();  // poll has just looked: no read needed for a while
    // A raw tty never reads an end of file: the hang-up of its other side (a
    // pty's master closed) shows only here, and counts once what is still
    // buffered has been read.
    if (revents & (POLLHUP | POLLERR)) hangUpSeen_ = true;
  }
  bool inputWaiting() override { return readable_; }

  void release() override {
    if (released_) return;
    // What the UART handed over still goes out, within reason.
    for (int waited = 0; !batch_.empty() && !gone_ && waited < RELEASE_FLUSH_MS; waited += 10) {
      flush();
      if (batch_.empty() || gone_) break;
      pollfd p{out_, POLLOUT, 0};
      poll(&p, 1, 10);
    }
    released_ = true;
    linesInUse = linesInUse - 1;
    restoreDescriptor();
  }

 protected:
  virtual void peerGone() {
    gone_ = true;
    batch_.clear();
  }

  void restoreDescriptor() {
    if (descriptorRestored_) return;
    descriptorRestored_ = true;
    forgetForCrash(crashSlot_);
    forgetForCrash(crashOutSlot_);
    if (in_ < 0) return;
    if (termiosSaved_) tcsetattr(in_, TCSANOW, &savedTermios_);
    if (inFlags_ >= 0) fcntl(in_, F_SETFL, inFlags_);
    if (out_ != in_ && outFlags_ >= 0) fcntl(out_, F_SETFL, outFlags_);
    if (own_) close(in_);
  }

  int in_, out_;
  bool own_;
  bool tty_ = false;
  bool hangUpSeen_ = false;
  bool gone_ = false;
  bool released_ = false;
  bool descriptorRestored_ = false;
  bool readable_ = true;  // look at once
  bool blocked_ = false;  // the last write would have blocked
  int inFlags_ = -1, outFlags_ = -1;
  int crashSlot_ = -1, crashOutSlot_ = -1;  // keepForCrash
  termios savedTermios_{};
  bool termiosSaved_ = false;
  std::string batch_;
  uint64_t batchSince_ = 0;
  uint64_t lastLook_ = 0;
  int callsSinceClock_ = 0;
};

class SerialDeviceLine : public DescriptorLine {
 public:
  explicit SerialDeviceLine(int fd) : DescriptorLine(fd, fd, true) {
    int bits = 0;
    if (crashSlot_ >= 0 && ioctl(fd, TIOCMGET, &bits) == 0) crashSlots[crashSlot_].modemBits = bits & (TIOCM_DTR | TIOCM_RTS);
  }

  uint8_t modemLines() override {
    if (released_) return 0;
    if (hangUpSignal) return static_cast<uint8_t>(lines_ & ~LINE_DCD);
    uint64_t now = coarseMs();
    if (now - sampled_ >= LOOK_EVERY_MS || !everSampled_) {
      sampled_ = now;
      everSampled_ = true;
      int bits = 0;
      if (ioctl(in_, TIOCMGET, &bits) == 0)
        lines_ = static_cast<uint8_t>(((bits & TIOCM_CTS) ? LINE_CTS : 0) | ((bits & TIOCM_DSR) ? LINE_DSR : 0) |
                                      ((bits & TIOCM_RNG) ? LINE_RI : 0) | ((bits & TIOCM_CAR) ? LINE_DCD : 0));
      else
        lines_ = 0;
    }
    return lines_;
  }

  void setModemControl(bool dtr, bool rts) override {
    if (released_) return;
    int up = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int down = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (up) ioctl(in_, TIOCMBIS, &up);
    if (down) ioctl(in_, TIOCMBIC, &down);
    everSampled_ = false;
  }

  // The kernel's error counts of the device (TIOCGICOUNT), against those
  // seen at the last look, looked at as often as the modem lines; a driver
  // without the counts reports none.
  uint8_t takeLineErrors() override {
    if (released_) return 0;
    uint64_t at = coarseMs();
    if (countsKnown_ && at - countsSampled_ < LOOK_EVERY_MS) return 0;
    countsSampled_ = at;
    serial_icounter_struct now {};
    if (ioctl(in_, TIOCGICOUNT, &now) != 0) return 0;
    uint8_t errors = 0;
    if (countsKnown_) {
      if (now.overrun != counts_.overrun || now.buf_overrun != counts_.buf_overrun) errors |= LSR_OE;
      if (now.parity != counts_.parity) errors |= LSR_PE;
      if (now.frame != counts_.frame) errors |= LSR_FE;
      if (now.brk != counts_.brk) errors |= LSR_BI;
    }
    counts_ = now;
    countsKnown_ = true;
    return errors;
  }

  uint8_t initialModemControl() override {
    int bits = 0;
    if (ioctl(in_, TIOCMGET, &bits) != 0) return 0x03;
    return static_cast<uint8_t>(((bits & TIOCM_DTR) ? 1 : 0) | ((bits & TIOCM_RTS) ? 2 : 0));
  }

 private:
  uint64_t sampled_ = 0;
  bool everSampled_ = false;
  uint8_t lines_ = 0;
  serial_icounter_struct counts_ {};
  bool countsKnown_ = false;
  uint64_t countsSampled_ = 0;
};

class ConnectionLine : public DescriptorLine {
 public:
  ConnectionLine(int in, int out, bool own) : DescriptorLine(in, out, own) {
    // A TCP connection sends each write at once: the door writes a screen
    // in a few batches and then waits for a key, and Nagle's algorithm would
    // hold the last small one back until the caller's acknowledgement came
    // (tens of milliseconds a screen, after a delayed ack). The setting is
    // put back when the door gives the connection back.
    noDelayFd_ = out;
    socklen_t size = sizeof savedNoDelay_;
    if (getsockopt(out, IPPROTO_TCP, TCP_NODELAY, &savedNoDelay_, &size) == 0) {
      int on = 1;
      noDelaySet_ = setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
    }
    keepModemLines(LINE_CTS | LINE_DSR | LINE_DCD);
    for (auto& cell : keptLineCells)
      if (!cell) {
        cell = keptModemLinesCell();
        break;
      }
    if (hangUpSignal) keepModemLines(LINE_CTS | LINE_DSR);  // a signal before the cell was listed
  }
  ~ConnectionLine() override {
    release();
    for (auto& cell : keptLineCells)
      if (cell == keptModemLinesCell()) cell = nullptr;
  }

  uint8_t modemLines() override {
    if (hangUpSignal && !gone_) peerGone();
    return static_cast<uint8_t>(LINE_CTS | LINE_DSR | ((gone_ || released_) ? 0 : LINE_DCD));
  }

  void release() override {
    if (noDelaySet_ && !released_ && out_ >= 0) {
      flush();
      setsockopt(noDelayFd_, IPPROTO_TCP, TCP_NODELAY, &savedNoDelay_, sizeof savedNoDelay_);
      noDelaySet_ = false;
    }
    DescriptorLine::release();
    keepModemLines(LINE_CTS | LINE_DSR);
  }

  void setModemControl(bool dtr, bool) override {
    if (dtr || gone_ || released_) return;
    // Hanging up a connection: the peer sees it closed. A descriptor that is
    // no socket is closed when it is ours; one the BBS handed over stays open
    // for the BBS, and the door only stops using it.
    flush();
    if (shutdown(out_, SHUT_RDWR) != 0 && own_) {
      restoreDescriptor();
      in_ = out_ = -1;
    }
    peerGone();
  }

 protected:
  void peerGone() override {
    DescriptorLine::peerGone();
    keepModemLines(LINE_CTS | LINE_DSR);
  }

 private:
  int noDelayFd_ = -1;
  int savedNoDelay_ = 0;
  bool noDelaySet_ = false;
};

// A connection with telnet on it (telnet.h): commands are taken out of what
// arrives and the answers owed go back; where the door is the telnet server
// it opens with its offers and doubles 0xFF in what it sends.
class TelnetConnectionLine : public ConnectionLine {
 public:
  TelnetConnectionLine(int in, int out, TelnetFilter::Mode mode) : ConnectionLine(in, out, false), filter_(mode) {
    sendRaw(filter_.greeting());
  }

  // What the filter hands on is never more than was read, so reading at
  // most `max` bytes keeps within what the UART has room for.
  int receive(uint8_t* bytes, int max) override {
    int n = ConnectionLine::receive(bytes, max);
    if (n <= 0) return n;
    data_.clear();
    reply_.clear();
    filter_.receive(bytes, static_cast<size_t>(n), data_, reply_);
    sendRaw(reply_);
    std::memcpy(bytes, data_.data(), data_.size());
    return static_cast<int>(data_.size());
  }

  void transmit(const uint8_t* bytes, int count) override {
    escaped_.clear();
    filter_.send(bytes, static_cast<size_t>(count), escaped_);
    ConnectionLine::transmit(reinterpret_cast<const uint8_t*>(escaped_.data()), static_cast<int>(escaped_.size()));
  }

 private:
  void sendRaw(const std::string& bytes) {
    if (!bytes.empty())
      ConnectionLine::transmit(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  }

  TelnetFilter filter_;
  std::string data_, reply_, escaped_;
};

// A tty that is no pseudo-terminal (a pty answers TIOCMGET too, with lines
// that mean nothing). A serial port whose modem lines cannot be read (no
// UART behind the device) then shows no carrier, and the session ends.
bool isSerialDevice(int fd) {
  struct stat st;
  if (!isatty(fd) || fstat(fd, &st) != 0) return false;
  unsigned kind = major(st.st_rdev);
  return !((kind >= 136 && kind <= 143) || kind == 3 || kind == 5);  // Unix98 and BSD ptys, /dev/tty
}

// The descriptor of "fd:N" and the like, or -1 (with `error` set) when N is
// no number or no open descriptor.
int inheritedDescriptor(const std::string& what, size_t numberAt, std::string& error) {
  char* end = nullptr;
  long fd = std::strtol(what.c_str() + numberAt, &end, 10);
  if (end == what.c_str() + numberAt || *end || fd < 0 || fd > 65535 || fcntl(static_cast<int>(fd), F_GETFD) < 0) {
    error = what + ": no such open descriptor";
    return -1;
  }
  return static_cast<int>(fd);
}

// A telnet connection on "telnet:stdio" or on a descriptor; the door's own
// standard input is read with its standard output written, as for "stdio".
std::unique_ptr<SerialLine> openTelnetLine(const std::string& what, size_t numberAt, TelnetFilter::Mode mode,
                                           std::string& error) {
  if (what.compare(numberAt, std::string::npos, "stdio") == 0)
    return std::make_unique<TelnetConnectionLine>(STDIN_FILENO, STDOUT_FILENO, mode);
  int fd = inheritedDescriptor(what, numberAt, error);
  if (fd < 0) return nullptr;
  const int out = fd == STDIN_FILENO ? STDOUT_FILENO : fd;
  return std::make_unique<TelnetConnectionLine>(fd, out, mode);
}

std::unique_ptr<SerialLine> openLine(int comNumber, std::string& error) {
  char name[32];
  std::snprintf(name, sizeof name, "TALLYKIN_COM%d", comNumber);
  const char* setting = std::getenv(name);
  std::string what = setting && *setting ? setting : "/dev/ttyS" + std::to_string(comNumber - 1);
  // The line named for this run (LINE:, DOOR32.SYS) serves whichever port
  // the door opens.
  if (const char* chosen = chosenLine()) what = chosen;
  if (what.rfind("telnet:", 0) == 0) return openTelnetLine(what, 7, TelnetFilter::Mode::Endpoint, error);
  if (what.rfind("telnet-host:", 0) == 0) return openTelnetLine(what, 12, TelnetFilter::Mode::HostNegotiated, error);
  if (what == "stdio") return std::make_unique<ConnectionLine>(STDIN_FILENO, STDOUT_FILENO, false);
  if (what.rfind("fd:", 0) == 0) {
    int d = inheritedDescriptor(what, 3, error);
    if (d < 0) return nullptr;
    if (isSerialDevice(d)) return std::make_unique<SerialDeviceLine>(dup(d));
    return std::make_unique<ConnectionLine>(d, d == STDIN_FILENO ? STDOUT_FILENO : d, false);
  }
  int fd = open(what.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = what + ": " + std::strerror(errno);
    if (errno == EACCES)
      error += " (the door's user needs read and write access to the device, e.g. membership of its group)";
    return nullptr;
  }
  if (isSerialDevice(fd)) return std::make_unique<SerialDeviceLine>(fd);
  return std::make_unique<ConnectionLine>(fd, fd, true);
}

std::map<int, std::unique_ptr<SerialLine>> lines;
// COM numbers whose line could not be opened: asked for again (the FOSSIL
// after the UART, a second look at the port), they stay failed and are
// named once.
std::set<int> failedLines;
bool lineOnConsole = false;

bool sameFile(const struct stat& a, int fd) {
  struct stat b;
  return fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The door's standard input or output is this descriptor's file too.
bool sameFileAsStdio(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  return sameFile(st, STDIN_FILENO) || sameFile(st, STDOUT_FILENO);
}

}  // namespace

SerialLine* hostLineFor(int comNumber) {
  auto it = lines.find(comNumber);
  if (it != lines.end()) return it->second.get();
  if (failedLines.count(comNumber)) return nullptr;
  std::string error;
  std::unique_ptr<SerialLine> line = openLine(comNumber, error);
  if (!line) {
    failures += "tallykin: COM" + std::to_string(comNumber) + ": " + error + "\n";
    lineNotOpened = true;
    failedLines.insert(comNumber);
    return nullptr;
  }
  SerialLine* raw = line.get();
  lines[comNumber] = std::move(line);
  if (!lineOnConsole && sameFileAsStdio(raw->pollDescriptor())) {
    lineOnConsole = true;
    stopHostConsole();
  }
  return raw;
}

bool hostLineOnConsoleTerminal() { return lineOnConsole; }

bool hostLineNotOpened() { return lineNotOpened; }

void restoreHostLinesForCrash() {
  for (int i = 0; i < CRASH_SLOTS; ++i) {
    if (!crashSlotUsed[i]) continue;
    const CrashRestore& r = crashSlots[i];
    if (r.modemBits >= 0) {
      int up = r.modemBits, down = (TIOCM_DTR | TIOCM_RTS) & ~r.modemBits;
      if (up) ioctl(r.fd, TIOCMBIS, &up);
      if (down) ioctl(r.fd, TIOCMBIC, &down);
    }
    if (r.hasTermios) tcsetattr(r.fd, TCSANOW, &r.modes);
    if (r.flags >= 0) fcntl(r.fd, F_SETFL, r.flags);
  }
}

bool hostLinesUseStdio() {
  if (chosenLineIsStdio()) return true;
  for (int n = 1; n <= 9; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "TALLYKIN_COM%d", n);
    const char* setting = std::getenv(name);
    if (setting && std::strcmp(setting, "stdio") == 0) return true;
  }
  return false;
}

void reportHostLineFailures() {
  for (auto& [n, line] : lines) line->release();
  if (!failures.empty()) std::fputs(failures.c_str(), stderr);
  failures.clear();
}

// Called from the signal handler: async-signal-safe.
void hostLinesHangUp() {
  hangUpSignal = 1;
  for (auto cell : keptLineCells)
    if (cell) *cell = *cell & ~LINE_DCD;
}
bool hostLinesTakeHangUp() { return linesInUse > 0; }
bool hostLinesHangUpSignalled() { return hangUpSignal != 0; }
