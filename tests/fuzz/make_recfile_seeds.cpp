// Writes a few valid record files of different shapes into a corpus folder
// (the first argument) for the fuzz target to start from.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "recfile/db.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  struct Shape { const char* descriptor; int records; };
  const Shape shapes[] = {{"IDX ,REC=32,KEY=26,NODUPS", 1},  {"IDX ,REC=32,KEY=26,NODUPS", 40},
                          {"IDX,REC=36,KEY=26,DUPS", 60},     {"IDX,REC=300,KEY=8", 30},
                          {"IDX,REC=4,KEY=2,MLINKS=1", 100}};
  int n = 0;
  for (const Shape& s : shapes) {
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    DbFile* f = dbCreate("", path.c_str(), s.descriptor);
    if (!f) return 1;
    unsigned char record[400] = {};
    for (int i = 0; i < s.records; ++i) {
      std::snprintf(reinterpret_cast<char*>(record), sizeof record, "%07d", (i * 7919) % 1000);
      dbAdd(f, record, 0);
    }
    for (int i = 0; i < s.records / 4; ++i) {  // leave some free blocks behind
      std::snprintf(reinterpret_cast<char*>(record), sizeof record, "%07d", (i * 7919) % 1000);
      dbFind(f, record, record, 0);
      if (!dbError) dbDelete(f);
    }
    dbClose(f);
  }
  return 0;
}
