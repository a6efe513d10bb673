// The wrapper: descriptors, return codes, the closed object, the slot order,
// and the application's use of its user-day file.
#include <cstring>

#include "recfile/recordfile.h"
#include "pc/files.h"
#include "tests/recfile/recfile_support.h"

namespace {

// The members before result follow buildDescriptor's parameter order, and text is what must be in
// the buffer afterwards, on refused rows too.
struct DescriptorCase {
  int16_t type, recordLength, blockSize, base, keyLength, attributeLength, dups;
  int16_t result;
  const char* text;
};
// A size of 0 leaves its word out of the text, so the first row has no BLK= or ATR=. The dups
// value yields a word on indexed rows, 0 giving NODUPS and 1 giving DUPS, while the sequential row
// with dups 1 gets none. Type 7 is not refused: it returns 0 with an empty text.
const DescriptorCase kDescriptors[] = {
    {RF_INDEXED, 32, 0, 0, 26, 0, 0, 0, "IDX ,REC=32,KEY=26,NODUPS"},
    {RF_INDEXED, 32, 1024, 0, 26, 64, 1, 0, "IDX ,BLK=1024,REC=32,KEY=26,ATR=64,DUPS"},
    {RF_INDEXED, 32, 0, 0, 0, 0, 0, -6, ""},
    {RF_NONE, 0, 0, 0, 26, 0, 0, -4, ""},  // the record length is tested first
    {RF_NONE, 32, 0, 0, 26, 0, 0, -2, ""},
    {RF_RANDOM, 32, 0, 0, 0, 0, 0, -5, ""},  // base before key length
    {RF_RANDOM, 32, 0, 3, 0, 0, 0, -6, ""},
    {RF_RANDOM, 32, 512, 3, 4, 8, 0, 0, "RAN ,BLK=512,REC=32,BASE=3,KEY=4,ATR=8"},
    {RF_VARIABLE, 32, 0, 0, 0, 0, 0, 0, "VAR ,REC=32"},
    {RF_SEQUENTIAL, 32, 1024, 0, 0, 8, 1, 0, "SEQ ,BLK=1024,REC=32,ATR=8"},
    {7, 32, 0, 0, 26, 0, 0, 0, ""},
};

TEST(RecfileWrapper, buildsTheDescriptorForEachType) {
  for (const DescriptorCase& c : kDescriptors) {
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.text);
    // The buffer starts uninitialised, so rows that expect an empty text rely on buildDescriptor
    // storing the NUL itself.
    char out[DESCRIPTOR_CAPACITY];
    EXPECT_EQ(buildDescriptor(out, c.type, c.recordLength, c.blockSize, c.base, c.keyLength,
                              c.attributeLength, c.dups),
              c.result);
    EXPECT_STREQ(out, c.text);
  }
}

// Pointers to virtual members encode 1 + the byte offset of their slot in the
// vtable (the Itanium C++ ABI of the compilers this builds with).
template <typename Member>
size_t slotOf(Member member) {
  // A pointer to a member function is wider than one word in this ABI, and its first word holds
  // the encoded slot. The check keeps the copy below from reading past the object.
  static_assert(sizeof(Member) >= sizeof(uintptr_t));
  uintptr_t raw = 0;
  std::memcpy(&raw, &member, sizeof raw);
  // With 8-byte pointers, slot 1 is stored as 1 + 8 = 9, and (9 - 1) / 8 gives 1 again.
  return (raw - 1) / sizeof(void*);
}

// The derived class's own virtuals continue after the base's slots 0 to 4, so inserting or
// reordering a virtual in RecordFile shifts createIndexed and addRecord as well.
TEST(RecfileWrapper, virtualOperationsKeepTheirSlots) {
  EXPECT_EQ(slotOf(&RecordFile::create), 0u);
  EXPECT_EQ(slotOf(&RecordFile::add), 1u);
  EXPECT_EQ(slotOf(&RecordFile::remove), 2u);
  EXPECT_EQ(slotOf(&RecordFile::update), 3u);
  EXPECT_EQ(slotOf(&RecordFile::find), 4u);
  EXPECT_EQ(slotOf(&IndexedRecordFile::createIndexed), 5u);
  EXPECT_EQ(slotOf(&IndexedRecordFile::addRecord), 6u);
}

class RecfileWrapperFile : public RecfileTest {};

TEST_F(RecfileWrapperFile, userDayRoundTripAsTheApplicationDoesIt) {
  IndexedRecordFile db("", "tallykin.dat");
  Bytes key = makeRecord(26, 26, "JOHN DOE");
  uint8_t record[32];
  EXPECT_EQ(db.open(), -1001);
  ASSERT_EQ(db.createIndexed(32, 26, 0, 0, 0), 0);
  db.close();
  // A file without records is just the 512-byte header; the first block comes with the first
  // record.
  EXPECT_EQ(readFileBytes("tallykin.dat").size(), 512u);
  ASSERT_EQ(db.open(), 0);
  EXPECT_EQ(db.find(record, key.data(), 26), -1014);
  // The key fills bytes 0 to 25, the tag lands little-endian in 26 to 29 as EA 07 16 0C, and the
  // pattern takes the last two bytes.
  Bytes day = makeRecord(32, 26, "JOHN DOE", 0x0C1607EA);
  EXPECT_EQ(db.addRecord(day.data()), 1);
  db.close();

  ASSERT_EQ(db.open(), 0);
  ASSERT_EQ(db.find(record, key.data(), 26), 0);
  EXPECT_EQ(Bytes(record, record + 32), day);
  // The number is kept across the close, since the later session goes straight to the record with
  // it instead of searching by key.
  uint32_t address = db.recordNumber();
  EXPECT_EQ(address, 1u);
  db.close();

  ASSERT_EQ(db.open(), 0);
  day[30] = 15;  // credits
  // update works on the current record, so this read has to come first. The update then uses up
  // that position, which is why repeating it gives -1009.
  ASSERT_EQ(db.readByNumber(address, record), 0);
  EXPECT_EQ(db.update(day.data()), 0);
  EXPECT_EQ(db.update(day.data()), -1009);
  db.close();
  ASSERT_EQ(db.open(), 0);
  ASSERT_EQ(db.first(record), 0);
  EXPECT_EQ(Bytes(record, record + 32), day);
  EXPECT_EQ(db.next(record), -1003);
  EXPECT_EQ(db.lastError(), -1003);
}

// A library error n reaches the caller as -(1000 + n), so error 15 reads as -1015. addRecord
// returns a record number on success and a plain -1 on failure, leaving the detail to lastError.
TEST_F(RecfileWrapperFile, libraryFailuresBecomeNegativeCodes) {
  IndexedRecordFile db("", "dups.dat");
  ASSERT_EQ(db.createIndexed(32, 26, 0, 0, 1), 0);  // DUPS: equal keys refused
  Bytes r = makeRecord(32, 26, "x");
  EXPECT_EQ(db.addRecord(r.data()), 1);
  EXPECT_EQ(db.addRecord(r.data()), -1);
  EXPECT_EQ(db.lastError(), -1015);
  // The refused add leaves no current record, so there is nothing to remove and recordNumber
  // answers 0.
  EXPECT_EQ(db.remove(), -1009);
  EXPECT_EQ(db.recordNumber(), 0u);
  db.close();

  RecordFile var;
  var.setNames("", "var.dat", RF_VARIABLE);
  // The descriptor for this type builds without error, as the table shows; it is the library that
  // refuses it, hence a code in the -1000 range, and handle stays null.
  EXPECT_EQ(var.create(32, 0, 0, 0, 0, 0), -1027);
  EXPECT_EQ(var.handle, nullptr);
  RecordFile odd;
  odd.setNames("", "odd.dat", 9);
  EXPECT_EQ(odd.create(32, 0, 0, 26, 0, 0), -1018);
}

TEST_F(RecfileWrapperFile, findOnASequentialFileAnswersAtOnce) {
  RecordFile seq;
  seq.setNames("", "seq.dat", RF_SEQUENTIAL);
  // A planted value that survives the call shows that find returned before reaching the library.
  dbError = DB_WRITE_ERROR;
  uint8_t out[32];
  EXPECT_EQ(seq.find(out, "k", 1), -3);
  EXPECT_EQ(dbError, DB_WRITE_ERROR);
}

TEST_F(RecfileWrapperFile, closedObjectReachesTheLibraryAndGetsNotOpen) {
  IndexedRecordFile db("", "none.dat");
  uint8_t buffer[32] = {};
  // addRecord and recordNumber cannot return the error code themselves, so they are checked apart
  // from the operations in the table below, which return it directly.
  EXPECT_EQ(db.addRecord(buffer), -1);
  EXPECT_EQ(db.lastError(), -1006);
  EXPECT_EQ(db.recordNumber(), 0u);
  EXPECT_EQ(db.lastError(), -1006);
  using Op = int16_t (*)(IndexedRecordFile&, uint8_t*);
  // Lambdas without captures convert to plain function pointers, which lets one loop run
  // operations with different signatures.
  const Op ops[] = {
      [](IndexedRecordFile& f, uint8_t*) { return f.remove(); },
      [](IndexedRecordFile& f, uint8_t* b) { return f.update(b); },
      [](IndexedRecordFile& f, uint8_t* b) { return f.find(b, b, 0); },
      [](IndexedRecordFile& f, uint8_t* b) { return f.readByNumber(1, b); },
      [](IndexedRecordFile& f, uint8_t* b) { return f.first(b); },
      [](IndexedRecordFile& f, uint8_t* b) { return f.next(b); },
      [](IndexedRecordFile& f, uint8_t* b) { return f.last(b); },
      [](IndexedRecordFile& f, uint8_t* b) { return f.previous(b); },
      [](IndexedRecordFile& f, uint8_t* b) { return f.getAttributes(b); },
      [](IndexedRecordFile& f, uint8_t* b) { return f.putAttributes(b); },
  };
  for (Op op : ops) EXPECT_EQ(op(db, buffer), -1006);
}

TEST_F(RecfileWrapperFile, openTwiceOpensOnce) {
  IndexedRecordFile db("", "x.dat");
  ASSERT_EQ(db.createIndexed(32, 26, 0, 0, 0), 0);
  db.close();
  ASSERT_EQ(db.open(), 0);
  DbFile* first = db.handle;
  // Counted after the first open, so an unchanged total proves that the second one touches no
  // file.
  uint64_t calls = DosFile::systemCalls;
  EXPECT_EQ(db.open(), 0);
  EXPECT_EQ(db.handle, first);
  EXPECT_EQ(DosFile::systemCalls, calls);
}

TEST_F(RecfileWrapperFile, destructorClosesTheFile) {
  buildFile("x.dat", "IDX,REC=32,KEY=26", {"x"});
  Bytes b = readFileBytes("x.dat");
  // Only the low byte of the 16-bit version at offset 0 is replaced. No record changes while the
  // object is open, so the header rewrite does not depend on a data change.
  b[0] = DB_OLD_VERSION;
  writeFileBytes("x.dat", b);
  {
    IndexedRecordFile db("", "x.dat");
    ASSERT_EQ(db.open(), 0);
  }  // the close writes the header, now as version 13
  EXPECT_EQ(u16At(readFileBytes("x.dat"), 0), DB_VERSION);
}

TEST_F(RecfileWrapperFile, namesThatDoNotFitAreRefused) {
  IndexedRecordFile db("", "a-name-of-14ch");  // 14 characters: no room for the NUL
  EXPECT_EQ(db.open(), -1029);
  EXPECT_EQ(db.createIndexed(32, 26, 0, 0, 0), -1029);
  // This is the refused name cut to 13 characters; its absence shows that create did not shorten
  // the name and carry on.
  EXPECT_FALSE(dosFileExists("a-name-of-14c"));
  IndexedRecordFile fits("", "name-of-13.ch");
  EXPECT_EQ(fits.createIndexed(32, 26, 0, 0, 0), 0);
}

}  // namespace
