// The ANSI pictures the line benchmarks send, the same bytes on every run.
// ansiPicture is a screen of the usual kind: colours, CP437 blocks and
// cursor moves, a colour change every few bytes. The other two are mostly
// bytes that are drawn: a picture repeated (the demo's, long runs of blocks
// and blanks), and text in a colour a line.
#pragma once

#include <cstddef>
#include <string>

// The pictures' random numbers: a fixed sequence for each seed.
class PictureRandom {
 public:
  explicit PictureRandom(unsigned seed) : seed_(seed) {}
  unsigned operator()() { return (seed_ = seed_ * 1103515245u + 12345u) >> 16; }

 private:
  unsigned seed_;
};

inline std::string ansiPicture(size_t bytes) {
  std::string out;
  PictureRandom next(7);
  while (out.size() < bytes) {
    out += "\x1b[" + std::to_string(1 + next() % 22) + ";1H";
    for (int column = 0; column < 79 && out.size() < bytes;) {
      out += "\x1b[" + std::to_string(next() % 2) + ";" + std::to_string(30 + next() % 8) + "m";
      int run = 1 + static_cast<int>(next() % 8);
      for (int i = 0; i < run && column < 79; ++i, ++column) out += static_cast<char>("\xB0\xB1\xB2\xDB\xDC\xDF  ab"[next() % 10]);
    }
  }
  out.resize(bytes);
  return out;
}

inline std::string repeatedPicture(const std::string& picture, size_t bytes) {
  std::string out;
  while (!picture.empty() && out.size() < bytes) out += picture;
  out.resize(bytes);
  return out;
}

inline std::string textPicture(size_t bytes) {
  std::string out;
  PictureRandom next(3);
  while (out.size() < bytes) {
    out += "\x1b[1;" + std::to_string(31 + next() % 7) + "m";
    for (unsigned i = 0, n = 20 + next() % 59; i < n; ++i) out += "abcdefghij klmnop qrst uvwxyz"[next() % 29];
    out += "\r\n";
  }
  out.resize(bytes);
  return out;
}
