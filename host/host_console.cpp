// Host console over ncursesw. See host_console.h.
#include "host/host_console.h"

#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_glyphs.h"
#include "host/host_keys.h"
#include "host/screen_writer.h"
#include "pc/system_clock.h"

#include "pc/cp437.h"
#include "host/host_signals.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {

bool cursesActive = false;
SCREEN* hostScreen = nullptr;
bool sixteenColours = false;
GlyphMode glyphMode = GlyphMode::Utf8;
HostKeyDecoder keys;
uint64_t partialKeySinceMs = 0;  // when a partial escape sequence began waiting
volatile sig_atomic_t resizePending = 0;

// What the terminal shows, as last drawn: a present passes on only the cells
// that differ, so a key's echo costs one cell, not 2,000.
ScreenWriter writer;
VideoCell drawnCells[SCREEN_ROWS][SCREEN_COLUMNS];
int drawnRows = 0;     // the terminal size the cells were drawn for; 0: none
int drawnColumns = 0;

void resizeSignal(int) { resizePending = 1; }

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Asks the terminal where the cursor went after printing one two-byte UTF-8
// character: one column on from the start means it decodes UTF-8. Keys typed
// meanwhile are kept for the keyboard. No answer (a terminal that does not
// report its cursor) counts as no.
bool terminalDecodesUtf8() {
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  static const char probe[] = "\r\xc3\xa9\x1b[6n";
  ssize_t ignored = write(STDOUT_FILENO, probe, sizeof probe - 1);
  (void)ignored;
  std::string answer;
  int column = 0;
  uint64_t deadline = systemMonotonicMs() + 300;
  while (column == 0) {
    uint64_t now = systemMonotonicMs();
    if (now >= deadline) break;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(deadline - now)) <= 0) break;
    char buffer[64];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
    size_t at = answer.find("\x1b[");
    size_t end = at == std::string::npos ? at : answer.find('R', at);
    if (end != std::string::npos) {
      size_t semicolon = answer.find(';', at);
      if (semicolon != std::string::npos && semicolon < end) column = std::atoi(answer.c_str() + semicolon + 1);
      keys.feed(answer.substr(0, at) + answer.substr(end + 1));
      answer.clear();
    }
  }
  if (!answer.empty()) keys.feed(answer);
  static const char erase[] = "\r\x1b[K";
  ignored = write(STDOUT_FILENO, erase, sizeof erase - 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return column == 2;
}

// Picks how CP437 is shown, before curses starts (a UTF-8 character type has
// to be in force by then). See host_glyphs.h.
GlyphMode chooseGlyphs() {
  std::setlocale(LC_ALL, "");
  GlyphMode mode;
  if (glyphModeFromEnvironment(mode)) {
    if (mode != GlyphMode::Utf8 || localeIsUtf8()) return mode;
  } else {
    if (localeIsUtf8()) return GlyphMode::Utf8;
    const char* term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") != 0 && terminalDecodesUtf8()) mode = GlyphMode::Utf8;
    else mode = GlyphMode::LineDrawing;
  }
  if (mode == GlyphMode::Utf8) {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
      if (std::setlocale(LC_CTYPE, name) && localeIsUtf8()) return GlyphMode::Utf8;
    mode = GlyphMode::LineDrawing;
  }
  return mode;
}

// The door's last screen stays on the terminal when it ends, as a DOS door
// leaves it: curses has entered the alternate screen by now (it is out once
// flushed), so it is left at once, and the descriptions' strings are emptied
// in place so that neither the end nor the return from a shell switches
// screens again.
void leaveAlternateScreenForGood() {
  refresh();
  char* leave = tigetstr(const_cast<char*>("rmcup"));
  char* enter = tigetstr(const_cast<char*>("smcup"));
  if (leave && leave != reinterpret_cast<char*>(-1) && *leave) {
    ssize_t ignored = write(STDOUT_FILENO, leave, std::strlen(leave));
    (void)ignored;
    leave[0] = '\0';
  }
  if (enter && enter != reinterpret_cast<char*>(-1)) enter[0] = '\0';
  clearok(curscr, TRUE);
}

void addTerminalKeys() {
  static const char* const NAMES[] = {"kf1", "kf2", "kf3", "kf4", "kf5", "kf6", "kf7", "kf8", "kf9", "kf10"};
  for (int i = 0; i < 10; ++i) {
    const char* s = tigetstr(const_cast<char*>(NAMES[i]));
    if (s && s != reinterpret_cast<char*>(-1)) keys.addSequence(s, functionKey(i + 1));
  }
}

}  // namespace

void takeHostResize() {
  if (!resizePending || !cursesActive) return;
  resizePending = 0;
  winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resize_term(size.ws_row, size.ws_col);
  forgetDrawnGrid();
  drawGrid(videoGrid);
}

namespace {

void setCell(int r, int c, uint8_t character, attr_t attrs, short pair) {
  if (glyphMode == GlyphMode::Utf8) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(character)), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvadd_wch(r, c, &cc);
    return;
  }
  chtype ch;
  char letter = glyphMode == GlyphMode::LineDrawing ? lineDrawingLetter(character) : 0;
  if (letter)
    ch = NCURSES_ACS(letter);
  else
    ch = static_cast<unsigned char>(asciiStandIn(character));
  mvaddch(r, c, ch | attrs | COLOR_PAIR(pair));
}

// PC colour order (black blue green cyan red magenta brown white) to curses.
const short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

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

void startHostConsole() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  saveTerminalModes();
  glyphMode = chooseGlyphs();
  keys.setUtf8(glyphMode == GlyphMode::Utf8);
  // Ours before curses starts, so that curses leaves the signal to us.
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = resizeSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  hostScreen = newterm(nullptr, stdout, stdin);
  if (!hostScreen) return;  // unknown terminal type: headless
  cursesActive = true;
  setFullScreenActive(true);
  leaveAlternateScreenForGood();
  if (glyphMode == GlyphMode::LineDrawing) {
    const char* acsc = tigetstr(const_cast<char*>("acsc"));
    if (!acsc || acsc == reinterpret_cast<char*>(-1) || !*acsc) glyphMode = GlyphMode::Ascii;
  }
  cbreak();  // Ctrl-C stays a signal: the sysop's Ctrl-Break
  noecho();
  nonl();
  // Keys are read from the terminal here, byte by byte (host_keys.h), not by
  // curses: no keypad mode. No peeking at the keyboard in the middle of an
  // update either: curses would cut the update short and write it in pieces.
  typeahead(-1);
  addTerminalKeys();
  drawnRows = drawnColumns = 0;
  if (has_colors()) {
    start_color();
    // Colour pair 0 is the terminal's own: curses then has no background to
    // wipe from the last line at the end, and the door's last screen stays whole.
    use_default_colors();
    sixteenColours = COLORS >= 16 && COLOR_PAIRS >= 129;
    int foregrounds = sixteenColours ? 16 : 8;
    for (int fg = 0; fg < foregrounds; ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        short f = static_cast<short>(PC_TO_CURSES[fg & 7] + ((fg & 8) ? 8 : 0));
        init_pair(static_cast<short>(fg * 8 + bg + 1), f, PC_TO_CURSES[bg]);
      }
  }
  writer.start(glyphMode, has_colors(), sixteenColours);
}

void stopHostConsole() {
  if (!cursesActive) return;
  if (writer.usable()) writer.release();
  endwin();
  // The cursor is on the last row: the sysop's prompt starts below the
  // door's last screen instead of over its status row.
  ssize_t ignored = write(STDOUT_FILENO, "\n", 1);
  (void)ignored;
  cursesActive = false;
  setFullScreenActive(false);
}

bool hostConsoleActive() { return cursesActive; }

namespace {

void drawWithWriter(const VideoGrid& grid, int rows, int columns, int noticeRow, bool all) {
  writer.setSize(LINES, COLS);
  if (all) writer.clearAll();
  // A short run of unchanged cells between two changed ones on a row is
  // written again rather than jumped over: a cursor move costs more bytes,
  // and the row reads on as text for whoever watches the stream.
  constexpr int REWRITE_GAP = 6;
  for (int r = 0; r < rows; ++r) {
    // Only the rows written since the last present can differ from what
    // was drawn: a key typed compares one row, not the whole screen.
    if (!all && !(grid.dirtyRows & (1u << r))) continue;
    int last = -1;  // the last column written on this row
    for (int c = 0; c < columns; ++c) {
      const VideoCell& cell = grid.cells[r][c];
      VideoCell& drawn = drawnCells[r][c];
      if (!all && drawn.character == cell.character && drawn.attribute == cell.attribute) continue;
      if (last >= 0 && c - last - 1 <= REWRITE_GAP)
        for (int g = last + 1; g < c; ++g) writer.cell(r, g, grid.cells[r][g].character, grid.cells[r][g].attribute);
      drawn = cell;
      writer.cell(r, c, cell.character, cell.attribute);
      last = c;
    }
  }
  if (all && noticeRow >= 0) {
    char notice[160];
    std::snprintf(notice, sizeof notice, " This terminal is %dx%d; the door's screen is 80x25 and is shown in part. ",
                  COLS, LINES);
    writer.notice(noticeRow, 0, std::string(notice).substr(0, COLS > 1 ? static_cast<size_t>(COLS - 1) : 0));
  }
  int row = rows > 0 ? rows - 1 : 0;
  writer.cursor(grid.cursorRow < rows ? grid.cursorRow : row,
                grid.cursorColumn < columns ? grid.cursorColumn : columns - 1);
  writer.flush();
}

}  // namespace

void drawGrid(const VideoGrid& grid) {
  if (!cursesActive) return;
  // A terminal smaller than the PC's screen shows the top left of it and,
  // on its last line, says so. One row short of it (80x24, the size many
  // terminals open at) shows the caller's rows and the first status row,
  // which names the caller and the clock; only the second status row is left
  // out. A resize to 25 rows or more shows all of it again.
  constexpr int STATUS_SECOND_ROW = 1;
  const bool small = LINES < SCREEN_ROWS - STATUS_SECOND_ROW || COLS < SCREEN_COLUMNS;
  const int noticeRow = !small ? -1 : (LINES > SCREEN_ROWS ? SCREEN_ROWS : LINES - 1);
  int rows = LINES < SCREEN_ROWS ? LINES : SCREEN_ROWS;
  if (noticeRow >= 0 && noticeRow < rows) rows = noticeRow;
  int columns = COLS < SCREEN_COLUMNS ? COLS : SCREEN_COLUMNS;
  // A new terminal size, the first present or a forgotten grid redraws every
  // cell, and the terminal beyond the grid is cleared.
  bool all = rows != drawnRows || columns != drawnColumns;
  drawnRows = rows;
  drawnColumns = columns;
  if (writer.usable()) {
    drawWithWriter(grid, rows, columns, noticeRow, all);
    return;
  }
  if (all) {
    clearok(curscr, TRUE);
    erase();
  }
  for (int r = 0; r < rows; ++r) {
    if (!all && !(grid.dirtyRows & (1u << r))) continue;
    for (int c = 0; c < columns; ++c) {
      const VideoCell& cell = grid.cells[r][c];
      VideoCell& drawn = drawnCells[r][c];
      if (!all && drawn.character == cell.character && drawn.attribute == cell.attribute) continue;
      drawn = cell;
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
      setCell(r, c, cell.character, attrs, pair);
    }
  }
  if (noticeRow >= 0) {
    char notice[160];
    std::snprintf(notice, sizeof notice, " This terminal is %dx%d; the door's screen is 80x25 and is shown in part. ",
                  COLS, LINES);
    attron(A_REVERSE);
    mvaddnstr(noticeRow, 0, notice, COLS - 1);
    attroff(A_REVERSE);
  }
  int row = rows > 0 ? rows - 1 : 0;
  move(grid.cursorRow < rows ? grid.cursorRow : row, grid.cursorColumn < columns ? grid.cursorColumn : columns - 1);
  refresh();
}

void forgetDrawnGrid() { drawnRows = drawnColumns = 0; }

bool decodeKey(uint16_t& key, bool readable, bool& drained) {
  drained = false;
  if (!cursesActive) return false;
  takeHostResize();
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  while (readable || (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN))) {
    readable = false;
    uint8_t buffer[256];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    keys.feed(buffer, static_cast<size_t>(n));
    // A short read took all the terminal had: no poll to learn it again.
    if (static_cast<size_t>(n) < sizeof buffer) {
      drained = true;
      break;
    }
  }
  uint64_t now = systemMonotonicMs();
  bool timedOut = partialKeySinceMs != 0 && now - partialKeySinceMs >= ESCAPE_WAIT_MS;
  bool got = keys.next(key, timedOut);
  if (keys.waiting() && !got) {
    if (partialKeySinceMs == 0) partialKeySinceMs = now;
  } else {
    partialKeySinceMs = 0;
  }
  return got;
}

bool runOnHostTerminal(const char* program, const VideoGrid& grid, void (*whileRunning)()) {
  if (cursesActive) {
    drawGrid(grid);  // the sysop sees what the door last wrote, the notice with it
    if (writer.usable()) writer.release();
    def_prog_mode();
    endwin();  // the sysop's own terminal modes, the cursor below the screen ...
    // ... and back where the door's cursor is, on the line after its notice.
    if (writer.usable()) {
      writer.cursor(grid.cursorRow < LINES ? grid.cursorRow : LINES - 1, grid.cursorColumn);
      writer.release();
    }
  }
  // Ctrl-C and Ctrl-\ belong to the program while it runs, not to the door.
  struct sigaction ignore, oldInt, oldQuit;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  bool started = false;
  pid_t child = fork();
  if (child == 0) {
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH}) signal(sig, SIG_DFL);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0) {
    started = true;
    for (;;) {
      int status;
      pid_t ended = waitpid(child, &status, whileRunning ? WNOHANG : 0);
      if (ended == child || (ended < 0 && errno != EINTR)) break;
      if (ended == 0) whileRunning();
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (cursesActive) {
    reset_prog_mode();
    resizePending = 1;  // the program may have left the terminal at another size
    takeHostResize();
  }
  return started;
}

bool hostKeyPartial() { return keys.waiting(); }
