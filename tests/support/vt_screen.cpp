/*
 * Plays received bytes through a libvterm terminal and reads its screen back as plain text.
 * Feeding changes the terminal's state, which the row and cursor readers then query; replies queue
 * up inside it until they are taken.
 */
#include "tests/support/vt_screen.h"

#include <vterm.h>

VtScreen::VtScreen(int rows, int cols) : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
  vterm_set_utf8(vt_, 0);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::string VtScreen::row(int r) const {
  std::string out;
  for (int c = 0; c < cols_; ++c) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
    uint32_t ch = cell.chars[0];
    // An untouched cell holds 0 and becomes a blank; 0xC9 stays that byte, while 0x2554 becomes
    // '?'.
    out += ch == 0 ? ' ' : ch < 0x100 ? static_cast<char>(ch) : '?';
  }
  // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so everything is erased.
  return out.erase(out.find_last_not_of(' ') + 1);
}

int VtScreen::firstTextRow() const {
  for (int r = 0; r < rows_; ++r)
    if (!row(r).empty()) return r;
  return -1;
}

int VtScreen::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int VtScreen::cursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

std::string VtScreen::takeReplies() {
  std::string out;
  char buffer[256];
  for (size_t n; (n = vterm_output_read(vt_, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  return out;
}
