// Host console over ncursesw. See host_console.h.
#include "terminal/platform/host/host_console.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "terminal/platform/cp437.h"
#include "terminal/platform/host/host_signals.h"
#include "terminal/platform/keyboard.h"
#include "terminal/platform/video.h"

namespace {

bool cursesActive = false;
SCREEN* hostScreen = nullptr;
bool sixteenColours = false;

// What the terminal shows, as last handed to curses: a present passes on only
// the cells that differ, so a key's echo costs one cell, not 2,000.
VideoCell drawnCells[SCREEN_ROWS][SCREEN_COLUMNS];
int drawnRows = 0;     // the terminal size the cells were drawn for; 0: none
int drawnColumns = 0;

// PC colour order (black blue green cyan red magenta brown white) to curses.
const short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct CursesKey {
  int curses;
  uint16_t bios;
};
const CursesKey CURSES_KEYS[] = {
    {KEY_UP, BIOS_UP},       {KEY_DOWN, BIOS_DOWN}, {KEY_LEFT, BIOS_LEFT}, {KEY_RIGHT, BIOS_RIGHT},
    {KEY_HOME, BIOS_HOME},   {KEY_END, BIOS_END},   {KEY_PPAGE, BIOS_PGUP}, {KEY_NPAGE, BIOS_PGDN},
    {KEY_IC, BIOS_INS},      {KEY_DC, BIOS_DEL},    {KEY_BACKSPACE, BIOS_BACKSPACE}, {KEY_ENTER, BIOS_ENTER},
};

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
  std::setlocale(LC_ALL, "");
  hostScreen = newterm(nullptr, stdout, stdin);
  if (!hostScreen) return;  // unknown terminal type: headless
  cursesActive = true;
  setFullScreenActive(true);
  cbreak();  // Ctrl-C stays a signal: the sysop's Ctrl-Break
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  // No peeking at the keyboard in the middle of an update: curses would cut
  // the update short and write it in pieces; keys wait for the next turn.
  typeahead(-1);
  set_escdelay(25);
  drawnRows = drawnColumns = 0;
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

void stopHostConsole() {
  if (!cursesActive) return;
  endwin();
  cursesActive = false;
  setFullScreenActive(false);
}

bool hostConsoleActive() { return cursesActive; }

void drawGrid(const VideoGrid& grid) {
  if (!cursesActive) return;
  int rows = LINES < SCREEN_ROWS ? LINES : SCREEN_ROWS;
  int columns = COLS < SCREEN_COLUMNS ? COLS : SCREEN_COLUMNS;
  // A new terminal size (or the first present) redraws every cell.
  bool all = rows != drawnRows || columns != drawnColumns;
  drawnRows = rows;
  drawnColumns = columns;
  for (int r = 0; r < rows; ++r) {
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


void forgetDrawnGrid() { drawnRows = drawnColumns = 0; }

bool hostKeysHeld() { return false; }
