// The record file wrapper over the db* library.
#include "recfile/recordfile.h"

#include <cstdio>
#include <cstring>

namespace {

// Appends ",KEYWORD" or ",KEYWORD=number".
void item(char* out, const char* keyword, const int16_t* number = nullptr) {
  // The text is measured again on each call, so the caller has to end it with a NUL before the
  // first item. Every item brings its own leading comma, hence "IDX ,REC=100". The longest
  // descriptor, a random file with five numbers of five digits, takes 55 characters and stays well
  // inside DESCRIPTOR_CAPACITY.
  size_t used = std::strlen(out);
  if (number)
    std::snprintf(out + used, DESCRIPTOR_CAPACITY - used, ",%s=%d", keyword, *number);
  else
    std::snprintf(out + used, DESCRIPTOR_CAPACITY - used, ",%s", keyword);
}

// Copies the whole text or nothing: one that does not fit leaves an empty name, never a shortened
// one that could denote another file. A null pointer counts as an empty text. N comes from the
// target array, so fileName with its 14 bytes takes 13 characters and refuses 14.
template <size_t N>
bool copyName(char (&to)[N], const char* from) {
  const char* text = from ? from : "";
  size_t n = std::strlen(text);
  if (n >= N) {
    to[0] = '\0';
    return false;
  }
  std::memcpy(to, text, n + 1);
  return true;
}

}  // namespace

// Each refusal comes before the first strcpy, so `out` is then an empty text. An indexed file with
// record length 100, block size 512, key length 10, no attributes and dupsKeyword 0 gives "IDX
// ,BLK=512,REC=100,KEY=10,NODUPS". Block size and attribute length are optional: zero or less
// leaves the item out.
int16_t buildDescriptor(char* out, int16_t fileType, int16_t recordLength, int16_t blockSize,
                        int16_t base, int16_t keyLength, int16_t attributeLength,
                        int16_t dupsKeyword) {
  out[0] = '\0';
  // Tested before the type, so RF_NONE with a record length of 0 gives -4, not -2.
  if (recordLength <= 0) return -4;
  switch (fileType) {
    case RF_NONE: return -2;
    case RF_INDEXED:
      if (keyLength <= 0) return -6;
      std::strcpy(out, "IDX ");
      if (blockSize > 0) item(out, "BLK", &blockSize);
      item(out, "REC", &recordLength);
      item(out, "KEY", &keyLength);
      if (attributeLength > 0) item(out, "ATR", &attributeLength);
      item(out, dupsKeyword ? "DUPS" : "NODUPS");
      return 0;
    // These two types have no key: base, keyLength and dupsKeyword are ignored, whatever they
    // hold.
    case RF_VARIABLE:
    case RF_SEQUENTIAL:
      std::strcpy(out, fileType == RF_VARIABLE ? "VAR " : "SEQ ");
      if (blockSize > 0) item(out, "BLK", &blockSize);
      item(out, "REC", &recordLength);
      if (attributeLength > 0) item(out, "ATR", &attributeLength);
      return 0;
    case RF_RANDOM:
      if (base <= 0) return -5;
      if (keyLength <= 0) return -6;
      std::strcpy(out, "RAN ");
      if (blockSize > 0) item(out, "BLK", &blockSize);
      item(out, "REC", &recordLength);
      item(out, "BASE", &base);
      item(out, "KEY", &keyLength);
      if (attributeLength > 0) item(out, "ATR", &attributeLength);
      return 0;
    default:
      return 0;  // empty text: the library refuses it with 18
  }
}

RecordFile::RecordFile() = default;

RecordFile::~RecordFile() { close(); }

// dbError is shared by all open files, so the code has to be taken before another db* call
// replaces it.
int16_t RecordFile::code() {
  return dbError == DB_NO_ERROR ? 0 : static_cast<int16_t>(-dbError - 1000);
}

void RecordFile::setNames(const char* dir, const char* name, int16_t type) {
  namesTooLong_ = !copyName(directory, dir);
  // copyName stands left of the || so that it runs even when the directory was refused; the other
  // way round, fileName would keep its old text.
  namesTooLong_ = !copyName(fileName, name) || namesTooLong_;
  fileType = type;
}

// A length of zero or less in either place switches the check off again. shape_ then holds
// meaningless values, which is why its readers look at shaped_ first.
void RecordFile::expectShape(int16_t recordLength, int16_t keyLength) {
  shaped_ = recordLength > 0 && keyLength > 0;
  shape_ = {static_cast<uint16_t>(recordLength), static_cast<uint16_t>(keyLength)};
}

int16_t RecordFile::create(int16_t recordLength, int16_t blockSize, int16_t base,
                           int16_t keyLength, int16_t attributeLength, int16_t dupsKeyword) {
  char descriptor[DESCRIPTOR_CAPACITY];
  // Descriptor errors win over a bad name or shape, and they leave dbError alone: after a -4,
  // lastError still tells of an earlier library call.
  int16_t result = buildDescriptor(descriptor, fileType, recordLength, blockSize, base, keyLength,
                                   attributeLength, dupsKeyword);
  if (result != 0) return result;
  if (namesTooLong_) {
    dbError = DB_INVALID_NAME;
    return code();
  }
  if (shaped_ && (recordLength != shape_.recordLength || keyLength != shape_.keyLength)) {
    dbError = DB_INVALID_HEADER;
    return code();
  }
  handle = dbCreate(directory, fileName, descriptor);
  return handle ? 0 : code();
}

int32_t RecordFile::add(const void* record, int16_t length) {
  // Numbers start at 1 (block 1, slot 1), which leaves 0 free as the library's sign of failure.
  // The reason for a -1 is then found through lastError.
  uint32_t number = dbAdd(handle, record, length);
  return number == 0 ? -1 : static_cast<int32_t>(number);
}

int16_t RecordFile::remove() {
  dbDelete(handle);
  return code();
}

int16_t RecordFile::update(const void* record) {
  dbUpdate(handle, record);
  return code();
}

int16_t RecordFile::find(void* recordOut, const void* key, int16_t keyLength) {
  // Decided without the library, so dbError and the current record stay as they were.
  if (fileType == RF_VARIABLE || fileType == RF_SEQUENTIAL) return -3;
  dbFind(handle, recordOut, key, keyLength);
  return code();
}

int16_t RecordFile::open() {
  if (handle) return 0;
  if (namesTooLong_) {
    dbError = DB_INVALID_NAME;
    return code();
  }
  handle = dbOpen(directory, fileName, shaped_ ? &shape_ : nullptr);
  return handle ? 0 : code();
}

int16_t RecordFile::openReadOnly() {
  // An object already open keeps its handle and its mode: after open, this call returns 0 and the
  // file stays writable.
  if (handle) return 0;
  if (namesTooLong_) {
    dbError = DB_INVALID_NAME;
    return code();
  }
  handle = dbOpenReadOnly(directory, fileName, shaped_ ? &shape_ : nullptr);
  return handle ? 0 : code();
}

void RecordFile::close() {
  // The handle takes dbClose's result, and the test makes a second close, or the destructor after
  // a close, do nothing.
  if (handle) handle = dbClose(handle);
}

uint32_t RecordFile::recordNumber() { return dbRecordNumber(handle); }

int16_t RecordFile::readByNumber(uint32_t number, void* recordOut, int16_t* lengthOut) {
  int16_t scratch = 0;
  dbReadByNumber(handle, number, recordOut, lengthOut ? lengthOut : &scratch);
  return code();
}

int16_t RecordFile::first(void* recordOut, int16_t* lengthOut) {
  int16_t scratch = 0;
  dbFirst(handle, recordOut, lengthOut ? lengthOut : &scratch);
  return code();
}

// Stepping past the last record gives DB_END_OF_FILE and clears the position, so a further next
// fails with DB_NO_CURRENT until a call such as first or find sets it again. previous does the
// same at the front.
int16_t RecordFile::next(void* recordOut, int16_t* lengthOut) {
  int16_t scratch = 0;
  dbNext(handle, recordOut, lengthOut ? lengthOut : &scratch);
  return code();
}

int16_t RecordFile::last(void* recordOut, int16_t* lengthOut) {
  int16_t scratch = 0;
  dbLast(handle, recordOut, lengthOut ? lengthOut : &scratch);
  return code();
}

int16_t RecordFile::previous(void* recordOut, int16_t* lengthOut) {
  int16_t scratch = 0;
  dbPrevious(handle, recordOut, lengthOut ? lengthOut : &scratch);
  return code();
}

int16_t RecordFile::getAttributes(void* out) {
  dbGetAttributes(handle, out);
  return code();
}

int16_t RecordFile::putAttributes(const void* in) {
  dbPutAttributes(handle, in);
  return code();
}

// Unlike code(), this has no special case for success: without an error it returns -1000, not 0.
int16_t RecordFile::lastError() { return static_cast<int16_t>(-dbError - 1000); }

IndexedRecordFile::IndexedRecordFile(const char* dir, const char* name) {
  setNames(dir, name, RF_INDEXED);
}

int16_t IndexedRecordFile::createIndexed(int16_t recordLength, int16_t keyLength,
                                         int16_t blockSize, int16_t attributeLength,
                                         int16_t dupsKeyword) {
  // The argument order differs from create's: block size and base come before the key length
  // there. The base of 0 does no harm, since an indexed descriptor does not look at it.
  return create(recordLength, blockSize, 0, keyLength, attributeLength, dupsKeyword);
}

int32_t IndexedRecordFile::addRecord(const void* record) { return add(record, 0); }
