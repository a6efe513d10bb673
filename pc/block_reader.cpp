// Block reader over the file seam.
#include "pc/block_reader.h"

#include <cstring>

BlockReader::BlockReader(DosFile& file, uint32_t blockSize) : file_(file), buffer_(blockSize ? blockSize : 1) {}

bool BlockReader::fill(uint32_t wanted) {
  // Keep the unread rest at the front so the next read appends a whole block
  // behind it; a rest is always shorter than one piece.
  uint32_t rest = end_ - start_;
  if (buffer_.size() < wanted) buffer_.resize(wanted);
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, rest);
    start_ = 0;
    end_ = rest;
  }
  while (!ended_ && end_ - start_ < wanted) {
    int32_t n = file_.read(buffer_.data() + end_, static_cast<uint32_t>(buffer_.size()) - end_);
    if (n <= 0) ended_ = true;
    else end_ += static_cast<uint32_t>(n);
  }
  return end_ - start_ >= wanted;
}

const uint8_t* BlockReader::next(uint32_t size) {
  if (size == 0) return nullptr;
  if (end_ - start_ < size && !fill(size)) return nullptr;
  const uint8_t* piece = buffer_.data() + start_;
  start_ += size;
  consumed_ += size;
  return piece;
}
