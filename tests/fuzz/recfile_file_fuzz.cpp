// libFuzzer target: arbitrary bytes as a record file, opened, walked both
// ways, searched, added to and deleted from; the input's start also as a
// descriptor and a path. The one invariant: every call ends
// with a code of the table, without a crash, a hang or a sanitizer report.
// Build and run: see bench/README-recfile.md ("Fuzzing").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "recfile/db.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void check() {
  if (dbError < 0 || dbError > DB_INVALID_ERROR_NUMBER) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input's start as a text: a descriptor and a path.
  {
    char text[300] = {};
    std::memcpy(text, data, size < sizeof text - 1 ? size : sizeof text - 1);
    DbHeader header;
    dbParseDescriptor(header, text);
    check();
    if (!dbError) dbInitHeader(header);
    check();
    DbPathParts parts;
    dbSplitPath(text, parts);
    check();
    dbMergePath(text, text + (size % 7));
    check();
  }
  enterScratchFolder();  // the file and its journal stay there, removed at exit
  const std::string path = "fuzz.dat";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (size) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  DbFile* f = dbOpen("", path.c_str());
  check();
  if (!f) return 0;
  static uint8_t record[65536];
  static uint8_t key[65536];
  // Keys and records to look for and add come from the input's last bytes.
  for (size_t i = 0; i < f->info.recordLength; ++i) key[i] = size ? data[(size - 1 - i % size)] : 0;

  dbFirst(f, record, nullptr);
  for (int i = 0; !dbError && i < 2000; ++i) dbNext(f, record, nullptr);
  check();
  dbLast(f, record, nullptr);
  for (int i = 0; !dbError && i < 2000; ++i) dbPrevious(f, record, nullptr);
  check();
  for (int16_t length : {int16_t{0}, int16_t{1}, int16_t{3}}) {
    dbFind(f, record, key, length);
    check();
    if (!dbError) {
      dbRecordNumber(f);
      dbDelete(f);
      check();
      dbNext(f, record, nullptr);
      check();
    }
  }
  dbAdd(f, key, 0);
  check();
  key[0] ^= 0x55;
  dbAdd(f, key, 0);
  check();
  dbReadByNumber(f, 1 + (size % 64), record, nullptr);
  check();
  if (!dbError) {
    dbUpdate(f, key);
    check();
  }
  dbFirst(f, record, nullptr);
  if (!dbError) {
    dbDelete(f);
    check();
  }
  if (dbClose(f), dbError) dbFreeFile(f);
  return 0;
}
