// Error texts, descriptors, the header at create and open, paths.
#include <cstring>

#include "recfile/db.h"
#include "recfile/dbformat.h"
#include "pc/files.h"
#include "tests/recfile/recfile_support.h"

namespace {

// 30 is both a real table entry and the fallback text, so codes beyond either end of the range,
// such as 31 and -1, must read exactly like it.
TEST(RecfileErrors, textsByCodeWithOutOfRangeCodesAsThirty) {
  struct Case { int16_t code; const char* text; };
  const Case cases[] = {{0, "DB-No error"},           {3, "DB-End Of File"},
                        {13, "DB-Index File Corrupted"}, {15, "DB-Duplicate Key"},
                        {24, "DB-Can't Allocate Memory"}, {27, "DB-Feature Unavailable"},
                        {29, "DB-Invalid Name"},       {30, "DB-Invalid Error #"},
                        {31, "DB-Invalid Error #"},    {-1, "DB-Invalid Error #"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(dbErrorText(c.code), c.text);
  }
}

// One descriptor and what it must yield. Rows that expect an error leave the derived fields out;
// they become zero and are not compared.
struct DescriptorCase {
  const char* descriptor;
  int16_t error;
  uint16_t blockSize, entrySize, recordOffset, entriesPerBlock, flags;
};
// Entry size is the record length plus the record offset, which is 2 for the child number and 12
// more per MLINKS. A block holds 5 leading bytes, the entries and a closing 2-byte child, so 512
// bytes give (512 - 7) / 34 = 14 entries. BLK rounds up to a multiple of 512: 513 becomes 1024,
// while 65100 would become 65536 and no longer fit 16 bits. A repeated option takes its last
// value. NODUPS is the word that sets flag 2, and a file with that flag accepts equal keys.
const DescriptorCase kDescriptors[] = {
    {"IDX ,REC=32,KEY=26,NODUPS", 0, 512, 34, 2, 14, 2},
    {"idx,rec=32,key=26", 0, 512, 34, 2, 14, 0},
    {"IDX ,REC=32,KEY=26,DUPS", 0, 512, 34, 2, 14, 0},
    {"IDX,REC=300,KEY=8", 0, 1024, 302, 2, 3, 0},
    {"IDX,REC=32,KEY=26,BLK=100", 0, 512, 34, 2, 14, 0},
    {"IDX,REC=32,KEY=26,BLK=513", 0, 1024, 34, 2, 29, 0},
    {"IDX,REC=32,KEY=26,BLK=1024", 0, 1024, 34, 2, 29, 0},
    {"IDX,REC=32,KEY=26,MLINKS=1", 0, 512, 46, 14, 10, 0},
    {"IDX,REC=32,REC=40,KEY=26", 0, 512, 42, 2, 12, 0},
    {"REC=32,KEY=26", DB_INVALID_HEADER},
    {"IDX,IDX,REC=32", DB_INVALID_TYPE},
    {"IDX,REC=32,COLOUR=3", DB_INVALID_OPTION},
    {"SEQ,REC=32", DB_UNAVAILABLE},
    {"RAN,REC=32,BASE=1,KEY=4", DB_UNAVAILABLE},
    {"VAR,REC=32", DB_UNAVAILABLE},
    {"IDX,REC=10,KEY=20", DB_INVALID_HEADER},
    // Values a 16-bit field cannot hold, sizes that overflow when derived or
    // rounded, an attribute area past the header block.
    {"IDX,REC=-1,KEY=0", DB_INVALID_HEADER},
    {"IDX,REC=70000,KEY=4", DB_INVALID_HEADER},
    {"IDX,REC=32,KEY=26,BLK=65100", DB_INVALID_HEADER},
    {"IDX,REC=32600,KEY=26", DB_INVALID_HEADER},
    {"IDX,REC=32,KEY=26,MLINKS=6000", DB_INVALID_HEADER},
    {"IDX,REC=32,KEY=26,ATR=257", DB_INVALID_HEADER},
    {"IDX,REC=32,KEY=26,ATR=256", 0, 512, 34, 2, 14, 0},
};

TEST(RecfileHeader, descriptorsDeriveTheHeaderOrFail) {
  for (const DescriptorCase& c : kDescriptors) {
    SCOPED_TRACE(c.descriptor);
    DbHeader h;
    dbParseDescriptor(h, c.descriptor);
    // Parsing and deriving can each fail. The second step runs only after a clean parse, so the
    // parser's own code is the one compared.
    if (!dbError) dbInitHeader(h);
    // Nothing resets dbError between rows, so the good row after the failing ones also proves that
    // success clears it.
    ASSERT_EQ(dbError, c.error);
    if (c.error) continue;
    EXPECT_EQ(h.version, DB_VERSION);
    EXPECT_EQ(h.typeCode, DB_TYPE_IDX);
    EXPECT_EQ(h.blockSize, c.blockSize);
    EXPECT_EQ(h.entrySize, c.entrySize);
    EXPECT_EQ(h.recordOffset, c.recordOffset);
    EXPECT_EQ(h.entriesPerBlock, c.entriesPerBlock);
    EXPECT_EQ(h.flags, c.flags);
  }
}

// A blank before the comma, as in "IDX ,REC=32", is harmless; a blank in place of the comma
// swallows the next option. The test stops after parsing, which reports no error even though the
// key is now longer than the record.
TEST(RecfileHeader, typeWordFollowedByBlankTakesTheNextKeywordsValue) {
  DbHeader h;
  dbParseDescriptor(h, "IDX REC=32,KEY=26");  // no comma: REC is lost
  EXPECT_EQ(dbError, 0);
  EXPECT_EQ(h.typeCode, DB_TYPE_IDX);
  EXPECT_EQ(h.recordLength, 0);
  EXPECT_EQ(h.keyLength, 26);
}

class RecfileCreateOpen : public RecfileTest {};

// Creating a file writes the header alone. Blocks come with the first add, so the size stays 512
// whatever the block size.
TEST_F(RecfileCreateOpen, applicationFileIsExactly512BytesWithItsHeader) {
  DbFile* f = dbCreate("", "tallykin.dat", "IDX ,REC=32,KEY=26,NODUPS");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dbError, 0);
  EXPECT_STREQ(f->path, "tallykin.dat");
  dbClose(f);
  Bytes b = readFileBytes("tallykin.dat");
  ASSERT_EQ(b.size(), 512u);
  // Little-endian words: version 13 at 0, type 3 at 2, flags 2 at 4, the four-byte blockCount at
  // 6, block size 0x0200 = 512 at 10, entry size 0x22 = 34 at 12, record offset 2 at 14, record
  // length 32 at 16, the four-byte recordCount at 18, 14 entries per block at 22, root block at 24
  // and key length 0x1A = 26 at 28.
  const Bytes first30 = {0x0D, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x02, 0x22, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A, 0x00};
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 30), first30);
  for (size_t i = 30; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
}

// Three records occupy one block, so the old file has 1024 bytes; a size of 512 afterwards shows
// that neither the block nor its records survived.
TEST_F(RecfileCreateOpen, createReplacesAnExistingFile) {
  buildFile("x.dat", "IDX,REC=32,KEY=26", {"a", "b", "c"});
  DbFile* f = dbCreate("", "x.dat", "IDX,REC=32,KEY=26");
  ASSERT_NE(f, nullptr);
  dbClose(f);
  EXPECT_EQ(readFileBytes("x.dat").size(), 512u);
}

// A missing file fails at the open itself, whereas an empty one exists and fails only when its
// header is read, hence the two different codes.
TEST_F(RecfileCreateOpen, openFailures) {
  EXPECT_EQ(dbOpen("", "missing.dat"), nullptr);
  EXPECT_EQ(dbError, DB_FILE_NOT_FOUND);
  writeFileBytes("empty.dat", {});
  EXPECT_EQ(dbOpen("", "empty.dat"), nullptr);
  EXPECT_EQ(dbError, DB_END_OF_FILE);
}

TEST_F(RecfileCreateOpen, headerChecksAtOpen) {
  buildFile("x.dat", "IDX,REC=32,KEY=26", {"a"});
  const Bytes good = readFileBytes("x.dat");
  struct Poke { const char* what; size_t offset; uint16_t value; int16_t error; };
  // Each row breaks one rule of a valid one-block file. Record length 31 gives 2 + 31 = 33 against
  // an entry size of 34; 15 entries need 5 + 15 * 34 + 2 = 517 bytes of a 512-byte block;
  // attributes start at 256, so 300 of them end at 556. The last row sets the upper half of
  // blockCount, making it 65537.
  const Poke pokes[] = {
      {"version 11", HDR_VERSION, 11, DB_VERSION_MISMATCH},
      {"type 0", HDR_TYPE_CODE, 0, DB_INVALID_HEADER},
      {"type 5", HDR_TYPE_CODE, 5, DB_INVALID_HEADER},
      {"type SEQ", HDR_TYPE_CODE, 1, DB_UNAVAILABLE},
      {"type VAR", HDR_TYPE_CODE, 4, DB_UNAVAILABLE},
      {"block size 0", HDR_BLOCK_SIZE, 0, DB_INVALID_HEADER},
      {"entry size 0", HDR_ENTRY_SIZE, 0, DB_INVALID_HEADER},
      {"entries per block 0", HDR_ENTRIES_PER_BLOCK, 0, DB_INVALID_HEADER},
      {"offset + length != entry size", HDR_RECORD_LENGTH, 31, DB_INVALID_HEADER},
      {"key longer than record", HDR_KEY_LENGTH, 33, DB_INVALID_HEADER},
      // Beyond those: fields that would let a block overrun its buffer.
      {"entries per block above the block", HDR_ENTRIES_PER_BLOCK, 15, DB_INVALID_HEADER},
      {"block size not a multiple of 512", HDR_BLOCK_SIZE, 600, DB_INVALID_HEADER},
      {"record offset below the child", HDR_RECORD_OFFSET, 0, DB_INVALID_HEADER},
      {"attribute area past the header", HDR_ATTRIBUTE_LENGTH, 300, DB_INVALID_HEADER},
      {"root past blockCount", HDR_ROOT_BLOCK, 2, DB_INVALID_HEADER},
      {"free list past blockCount", HDR_FREE_LIST_HEAD, 9, DB_INVALID_HEADER},
      {"blockCount past 16 bits", HDR_BLOCK_COUNT + 2, 1, DB_INVALID_HEADER},
  };
  for (const Poke& p : pokes) {
    SCOPED_TRACE(p.what);
    // Every round starts from the intact bytes, so the error can come only from the one word
    // changed in that round.
    Bytes b = good;
    putU16At(b, p.offset, p.value);
    writeFileBytes("x.dat", b);
    EXPECT_EQ(dbOpen("", "x.dat"), nullptr);
    EXPECT_EQ(dbError, p.error);
  }
}

// Version 12 opens without error, and the close brings the version word up to 13. Comparing the
// whole file proves that no other byte moves.
TEST_F(RecfileCreateOpen, version12IsRewrittenAs13OnClose) {
  buildFile("x.dat", "IDX,REC=32,KEY=26", {"a"});
  Bytes b = readFileBytes("x.dat");
  b[0] = 12;
  writeFileBytes("x.dat", b);
  DbFile* f = dbOpen("", "x.dat");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dbError, 0);
  dbClose(f);
  b[0] = 13;
  EXPECT_EQ(readFileBytes("x.dat"), b);
}

TEST_F(RecfileCreateOpen, failedHeaderWriteAtCloseKeepsTheFileOpen) {
  DbFile* f = dbCreate("", "x.dat", "IDX,REC=32,KEY=26");
  ASSERT_NE(f, nullptr);
  dbClose(f);
  Bytes b = readFileBytes("x.dat");
  b[0] = 12;  // the close has a version word to rewrite
  writeFileBytes("x.dat", b);
  f = dbOpen("", "x.dat");
  ASSERT_NE(f, nullptr);
  // The fault strikes a single write, so the second dbClose below succeeds without resetting it.
  fileFaults.failWriteAt = 1;
  EXPECT_EQ(dbClose(f), nullptr);
  EXPECT_EQ(dbError, DB_WRITE_ERROR);
  // dbClose returns null on success too, so dbError tells the outcomes apart. After a failure the
  // DbFile must still be valid, because the caller reads it here and closes it again.
  EXPECT_EQ(f->isOpen, 1);
  dbClose(f);
  EXPECT_EQ(dbError, 0);
}

// Another node may be waiting for the lock: a session that only reads leaves
// the file as it found it and writes nothing at all.
TEST_F(RecfileCreateOpen, closeAfterOnlyReadingWritesNothing) {
  buildFile("x.dat", "IDX,REC=32,KEY=26", {"a", "b", "c"});
  // Armed before the open, so that a write during open, reading or close would change the counter
  // checked at the end.
  fileFaults.failWriteAt = 1;
  DbFile* f = dbOpen("", "x.dat");
  ASSERT_NE(f, nullptr);
  uint8_t out[32];
  dbFirst(f, out, nullptr);
  dbNext(f, out, nullptr);
  EXPECT_EQ(dbError, 0);
  EXPECT_EQ(dbClose(f), nullptr);
  EXPECT_EQ(dbError, 0);
  EXPECT_EQ(fileFaults.failWriteAt, 1);  // no write was even tried
}

TEST_F(RecfileCreateOpen, attributesRoundTripThroughTheHeader) {
  DbFile* f = dbCreate("", "x.dat", "IDX,REC=32,KEY=26,ATR=4");
  ASSERT_NE(f, nullptr);
  const uint8_t in[4] = {1, 2, 3, 4};
  dbPutAttributes(f, in);
  EXPECT_EQ(dbError, 0);
  Bytes onDisk = readFileBytes("x.dat");
  // Attributes sit at offset 256 and reach the disk before the close. The fifth byte must stay 0,
  // showing that no more than the four declared bytes were written.
  EXPECT_EQ(Bytes(onDisk.begin() + 256, onDisk.begin() + 261), (Bytes{1, 2, 3, 4, 0}));
  dbClose(f);
  f = dbOpen("", "x.dat");
  ASSERT_NE(f, nullptr);
  uint8_t out[4] = {};
  dbGetAttributes(f, out);
  EXPECT_EQ(std::memcmp(in, out, 4), 0);
  dbClose(f);
}

TEST_F(RecfileCreateOpen, zeroLengthAttributesStillWriteTheHeader) {
  DbFile* f = dbCreate("", "x.dat", "IDX,REC=32,KEY=26");
  ASSERT_NE(f, nullptr);
  uint64_t before = DosFile::systemCalls;
  // With an attribute length of 0 there is nothing to copy, so null is accepted, yet the header
  // still goes out in exactly one system call. The counter is cumulative, hence the difference.
  dbPutAttributes(f, nullptr);
  EXPECT_EQ(dbError, 0);
  EXPECT_EQ(DosFile::systemCalls - before, 1u);
  dbClose(f);
}

// dbError is shared by all calls and is set by hand here to a stale code, once before a create and
// once before a close.
TEST_F(RecfileCreateOpen, successClearsAnEarlierError) {
  dbError = DB_DUPLICATE_KEY;
  DbFile* f = dbCreate("", "x.dat", "IDX,REC=32,KEY=26");
  EXPECT_EQ(dbError, 0);
  dbError = DB_READ_ERROR;
  dbClose(f);
  EXPECT_EQ(dbError, 0);
}

struct SplitCase {
  const char* path;
  const char *node, *device, *directory, *name, *extension, *version;
};
// Node, device and directory keep their punctuation; extension and version lose the "." and ";".
// Absent parts come back as empty strings.
const SplitCase kSplits[] = {
    {"C:/BBS/VOTES.DAT;3", "", "C:", "/BBS/", "VOTES", "DAT", "3"},
    {"NODE::DISK:[DIR.SUB]FILE.EXT", "NODE::", "DISK:", "[DIR.SUB]", "FILE", "EXT", ""},
    {"tallykin.dat", "", "", "", "tallykin", "dat", ""},
    {"", "", "", "", "", "", ""},
    // A "." in a directory is not the name's extension.
    {"../data/tallykin", "", "", "../data/", "tallykin", "", ""},
    {"C:\\BBS.OLD\\VOTES", "", "C:", "\\BBS.OLD\\", "VOTES", "", ""},
};

TEST(RecfilePath, splitsIntoSixParts) {
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE(c.path);
    DbPathParts p;
    ASSERT_EQ(dbSplitPath(c.path, p), 0);
    EXPECT_STREQ(p.node, c.node);
    EXPECT_STREQ(p.device, c.device);
    EXPECT_STREQ(p.directory, c.directory);
    EXPECT_STREQ(p.name, c.name);
    EXPECT_STREQ(p.extension, c.extension);
    EXPECT_STREQ(p.version, c.version);
  }
}

TEST(RecfilePath, mergeTakesEachPartFromTheFileNameElseTheDirectory) {
  struct Case { const char *fileName, *directory, *merged; };
  // In the third row the directory text supplies device, directory, extension and version, but its
  // name "default" gives way to "votes". In the last row only the device comes from the file name,
  // so "D:" is joined to "/BBS/".
  const Case cases[] = {{"tallykin.dat", "", "tallykin.dat"},
                        {"tallykin.dat", "C:/BBS/", "C:/BBS/tallykin.dat"},
                        {"votes", "C:/BBS/default.dat;2", "C:/BBS/votes.dat;2"},
                        {"D:x.y", "C:/BBS/", "D:/BBS/x.y"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    const char* merged = dbMergePath(c.fileName, c.directory);
    ASSERT_NE(merged, nullptr);
    EXPECT_STREQ(merged, c.merged);
  }
}

TEST(RecfilePath, overlongTextsAreRefusedNotCut) {
  const std::string longName(50, 'n');  // name part holds 49
  const std::string longVersion = "a;" + std::string(10, '1');
  const std::string longPath(256, 'x');
  // This is a legal directory of 46 characters; only with the 12 of "tallykin.dat" does the result
  // reach 58 and pass the limit.
  const std::string longMerge = std::string(45, 'd') + "/";  // merged above 49
  DbPathParts p;
  for (const std::string& s : {longName, longVersion, longPath}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(dbSplitPath(s.c_str(), p), -1);
    EXPECT_EQ(dbError, DB_INVALID_NAME);
  }
  EXPECT_EQ(dbMergePath("tallykin.dat", longMerge.c_str()), nullptr);
  EXPECT_EQ(dbError, DB_INVALID_NAME);
  // dbOpen must pass on the name error from the merge and not report a missing file.
  EXPECT_EQ(dbOpen(longMerge.c_str(), "tallykin.dat"), nullptr);
  EXPECT_EQ(dbError, DB_INVALID_NAME);
}

}  // namespace
