// Host backend: system clock, ncursesw console, poll(2) idling, signals.
#include "terminal/platform/host/host_pc.h"

#define NCURSES_WIDECHAR 1
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "terminal/platform/clock.h"
#include "terminal/platform/system_clock.h"
#include "terminal/platform/cp437.h"
#include "terminal/platform/keyboard.h"
#include "terminal/platform/pc.h"
#include "terminal/platform/video.h"

namespace {

volatile sig_atomic_t breakRequested = 0;
termios savedTermios;
bool termiosSaved = false;
bool cursesActive = false;
SCREEN* screen = nullptr;
bool sixteenColours = false;
bool restored = true;

// PC colour order (black blue green cyan red magenta brown white) to curses.
const short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void dumpScreen() {
  const char* path = std::getenv("TALLYKIN_SCREEN_DUMP");
  if (!path || !*path) return;
  FILE* f = std::fopen(path, "w");
  if (!f) return;
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    int end = SCREEN_COLUMNS;
    while (end > 0 && (videoGrid.cells[r][end - 1].character == ' ' || videoGrid.cells[r][end - 1].character == 0))
      --end;
    for (int c = 0; c < end; ++c) {
      char utf8[5];
      cp437ToUtf8(videoGrid.cells[r][c].character, utf8);
      std::fputs(utf8, f);
    }
    std::fputc('\n', f);
  }
  std::fclose(f);
}

void restoreHost() {
  if (restored) return;
  restored = true;
  if (cursesActive) {
    endwin();
    cursesActive = false;
  }
  if (termiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  dumpScreen();
}

// Last resort on a crash: async-signal-safe calls only.
void fatalSignal(int sig) {
  if (cursesActive) {
    static const char reset[] = "\x1b[0m\x1b[?25h\x1b[?1049l\r\n";
    ssize_t ignored = write(STDOUT_FILENO, reset, sizeof reset - 1);
    (void)ignored;
  }
  if (termiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  signal(sig, SIG_DFL);
  raise(sig);
}

void breakSignal(int) { breakRequested = 1; }

void installSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = breakSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  struct sigaction fatal;
  std::memset(&fatal, 0, sizeof fatal);
  fatal.sa_handler = fatalSignal;
  sigemptyset(&fatal.sa_mask);
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT}) sigaction(s, &fatal, nullptr);
}

void startCurses() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &savedTermios) == 0) termiosSaved = true;
  std::setlocale(LC_ALL, "");
  screen = newterm(nullptr, stdout, stdin);
  if (!screen) return;  // unknown terminal type: headless
  cursesActive = true;
  cbreak();  // Ctrl-C stays a signal: the sysop's Ctrl-Break
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  if (has_colors()) {
    start_color();
    sixteenColours = COLORS >= 16 && COLOR_PAIRS >= 129;
    int foregrounds = sixteenColours ? 16 : 8;
    for (int fg = 0; fg < foregrounds; ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        short f = static_cast<short>(PC_TO_CURSES[fg & 7] + ((fg & 8) ? 8 : 0));
        init_pair(static_cast<short>(fg * 8 + bg + 1), f, PC_TO_CURSES[bg]);
      }
  }
}

void drawGrid(const VideoGrid& grid) {
  if (!cursesActive) return;
  int rows = LINES < SCREEN_ROWS ? LINES : SCREEN_ROWS;
  int columns = COLS < SCREEN_COLUMNS ? COLS : SCREEN_COLUMNS;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const VideoCell& cell = grid.cells[r][c];
      int fg = cell.attribute & 0x0F;
      int bg = (cell.attribute >> 4) & 0x07;
      attr_t attrs = A_NORMAL;
      short pair = 0;
      if (has_colors()) {
        int f = sixteenColours ? fg : (fg & 7);
        pair = static_cast<short>(f * 8 + bg + 1);
        if (!sixteenColours && (fg & 8)) attrs |= A_BOLD;
      } else if (bg != 0) {
        attrs |= A_REVERSE;
      }
      if (cell.attribute & 0x80) attrs |= A_BLINK;
      wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.character)), L'\0'};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      if (r == LINES - 1 && c == COLS - 1) continue;  // writing there would scroll
      mvadd_wch(r, c, &cc);
    }
  }
  move(grid.cursorRow < rows ? grid.cursorRow : rows - 1, grid.cursorColumn < columns ? grid.cursorColumn : columns - 1);
  refresh();
}

struct CursesKey {
  int curses;
  uint16_t bios;
};
const CursesKey CURSES_KEYS[] = {
    {KEY_UP, BIOS_UP},       {KEY_DOWN, BIOS_DOWN}, {KEY_LEFT, BIOS_LEFT}, {KEY_RIGHT, BIOS_RIGHT},
    {KEY_HOME, BIOS_HOME},   {KEY_END, BIOS_END},   {KEY_PPAGE, BIOS_PGUP}, {KEY_NPAGE, BIOS_PGDN},
    {KEY_IC, BIOS_INS},      {KEY_DC, BIOS_DEL},    {KEY_BACKSPACE, BIOS_BACKSPACE}, {KEY_ENTER, BIOS_ENTER},
};

// One host key as a BIOS key word; false when none or not representable.
bool decodeKey(uint16_t& key) {
  if (!cursesActive) return false;
  wint_t ch;
  for (;;) {
    int kind = get_wch(&ch);
    if (kind == ERR) return false;
    if (kind == KEY_CODE_YES) {
      if (ch >= static_cast<wint_t>(KEY_F(1)) && ch <= static_cast<wint_t>(KEY_F(10))) {
        key = functionKey(static_cast<int>(ch - KEY_F(0)));
        return true;
      }
      for (const CursesKey& k : CURSES_KEYS)
        if (static_cast<wint_t>(k.curses) == ch) {
          key = k.bios;
          return true;
        }
      continue;  // a key the PC keyboard has no word for
    }
    if (ch == 27) {
      wint_t next;
      if (get_wch(&next) == OK) {
        if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
          key = altKey(static_cast<char>(next));
          return true;
        }
        unget_wch(static_cast<wchar_t>(next));
      }
      key = BIOS_ESC;
      return true;
    }
    if (ch == '\r' || ch == '\n') {
      key = BIOS_ENTER;
      return true;
    }
    if (ch == 127 || ch == 8) {
      key = BIOS_BACKSPACE;
      return true;
    }
    if (ch < 128) {
      key = static_cast<uint16_t>(ch);
      return true;
    }
    uint8_t b = unicodeToCp437(static_cast<char32_t>(ch));
    if (b) {
      key = b;
      return true;
    }
  }
}

class HostBackend : public PcBackend {
 public:
  uint64_t monotonicMs() override { return systemMonotonicMs(); }
  void wallClock(DosDate& date, DosTime& time) override { systemWallClock(date, time); }
  bool readKey(uint16_t& key) override { return decodeKey(key); }
  void idle(uint64_t untilMs) override {
    uint64_t now = monotonicMs();
    if (untilMs <= now || breakRequested) return;
    pollfd fds[1];
    int count = 0;
    if (cursesActive) fds[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
    int timeout = static_cast<int>(untilMs - now);
    if (count)
      poll(fds, static_cast<nfds_t>(count), timeout);
    else {
      timespec ts{timeout / 1000, (timeout % 1000) * 1000000L};
      nanosleep(&ts, nullptr);  // a signal ends it early, as it should
    }
  }
  void present(const VideoGrid& grid) override { drawGrid(grid); }
  bool takeBreak() override {
    if (!breakRequested) return false;
    breakRequested = 0;
    return true;
  }
};

HostBackend hostBackend;

}  // namespace

HostPc::HostPc() {
  restored = false;
  installSignals();
  startCurses();
  std::atexit(restoreHost);
  setPcBackend(&hostBackend);
  resetPc();
}

HostPc::~HostPc() {
  presentScreen();
  restoreHost();
  setPcBackend(nullptr);
}
