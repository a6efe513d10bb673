// What a caller's VT100-family terminal (xterm, PuTTY, picocom or telnet in a
// terminal window) shows for the bytes the door sent: the stream is played
// through libvterm, a terminal emulator of that family, and read back cell by
// cell. Unlike CallerScreen (the door's own ANSI interpreter, which homes on a
// clear as a PC's driver does), this terminal does only what the bytes say.
#pragma once

#include <string>

struct VTerm;
struct VTermScreen;

class VtScreen {
 public:
  explicit VtScreen(int rows = 24, int cols = 80);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  // Bytes as received; each byte from 80h up is shown as its Latin-1 cell.
  void feed(const std::string& bytes);
  // Row r (0 the top row) without its trailing blanks.
  std::string row(int r) const;
  // The first row that holds anything but blanks, or -1 for a blank screen.
  int firstTextRow() const;
  int cursorRow() const;
  int cursorCol() const;
  // What the terminal answered (a cursor-position report for ESC [ 6 n).
  std::string takeReplies();

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, cols_;
};
