// Front-to-back reading of a file in large blocks, handed out in pieces of a
// fixed size: the answer files' scans under a form's lock.
//
// One read of the file seam fills a block of 64 KB; a piece that straddles
// two blocks is joined in the reader's own buffer, so a scan of N records
// costs about N * size / 64 KB reads instead of N. The reader owns nothing but
// its buffer: the file stays open and positioned by the caller, and the reader
// must not be mixed with other reads of the same file.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/files.h"

class BlockReader {
 public:
  static constexpr uint32_t DEFAULT_BLOCK = 64 * 1024;

  // Reads `file` from its current position. A block smaller than a piece is
  // taken as the piece size.
  explicit BlockReader(DosFile& file, uint32_t blockSize = DEFAULT_BLOCK);

  // The next `size` bytes, valid until the next call; nullptr when fewer than
  // `size` bytes are left (the end of the file, a torn trailing piece, or a
  // read error: each ends the scan, as a short read did).
  const uint8_t* next(uint32_t size);

  // Bytes handed out so far, counted from where the reader started.
  uint64_t consumed() const { return consumed_; }

 private:
  bool fill(uint32_t wanted);

  DosFile& file_;
  std::vector<uint8_t> buffer_;
  uint32_t start_ = 0;  // first byte not yet handed out
  uint32_t end_ = 0;    // one past the last byte read
  bool ended_ = false;
  uint64_t consumed_ = 0;
};
