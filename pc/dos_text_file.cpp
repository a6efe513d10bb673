// The DOS text stream: CR LF lines, a 1Ah end byte, buffered reading over a
// DosFile. See files.h for the semantics.
#include "pc/files.h"

#include <cstring>

bool DosTextFile::openRead(const char* path) {
  bufferStart_ = bufferLength_ = position_ = 0;
  ended_ = false;
  return file_.open(path, DosAccess::Read);
}

bool DosTextFile::create(const char* path) {
  bufferStart_ = bufferLength_ = position_ = 0;
  ended_ = false;
  return file_.create(path);
}

bool DosTextFile::fill() {
  if (!file_.isOpen()) return false;
  int32_t n = file_.readAt(static_cast<uint32_t>(position_), buffer_, sizeof buffer_);
  if (n <= 0) return false;
  bufferStart_ = position_;
  bufferLength_ = n;
  return true;
}

int DosTextFile::peekByte() {
  if (ended_) return -1;
  if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferLength_) {
    if (!fill()) {
      ended_ = true;
      return -1;
    }
  }
  unsigned char c = static_cast<unsigned char>(buffer_[position_ - bufferStart_]);
  if (c == 0x1A) {
    ended_ = true;
    return -1;
  }
  return c;
}

int DosTextFile::takeByte() {
  int c = peekByte();
  if (c >= 0) ++position_;
  return c;
}

bool DosTextFile::atEnd() {
  // CR bytes are invisible to the reader, so skip them before deciding.
  for (;;) {
    int c = peekByte();
    if (c != '\r') return c < 0;
    ++position_;
  }
}

int DosTextFile::readLine(char* buffer, int maxChars) {
  cut_ = false;
  if (atEnd()) return -1;
  int length = 0;
  for (;;) {
    int c = peekByte();
    if (c < 0) break;
    if (c == '\r') {
      ++position_;
      continue;
    }
    if (c == '\n') {
      ++position_;
      break;
    }
    // A line end right after maxChars characters was taken above, so only a
    // longer line leaves a rest, which is the next piece.
    if (length >= maxChars) {
      cut_ = true;
      break;
    }
    buffer[length++] = static_cast<char>(c);
    ++position_;
  }
  buffer[length] = '\0';
  return length;
}

bool DosTextFile::seek(int32_t position) {
  if (position < 0) return false;
  position_ = position;
  ended_ = false;
  return true;
}

bool DosTextFile::write(const char* text) {
  uint32_t n = static_cast<uint32_t>(strlen(text));
  return n == 0 || file_.write(text, n) == static_cast<int32_t>(n);
}

bool DosTextFile::writeLine(const char* text) { return write(text) && write("\r\n"); }

bool DosTextFile::flush() { return file_.flush(); }
