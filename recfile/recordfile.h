// The application's handle on one record file: RecordFile names a file by
// directory and file name, builds the descriptor when the file is created,
// forwards every operation to the db* library and turns its error code into
// a result.
//
// Results (16-bit): 0 success; -2 create without a type; -3 find on a
// variable or sequential file; -4 create with a record length <= 0; -5 create
// of a random file with a base <= 0; -6 create of an index or random file
// with a key length <= 0; -(dbError) - 1000 when the library failed, so
// "DB-Duplicate Key" (15) gives -1015. add and addRecord return the 32-bit
// record number, -1 on failure. Names that do not fit `directory` or
// `fileName` make open and create fail with -1029 "DB-Invalid Name".
//
// Every operation except find on RF_VARIABLE / RF_SEQUENTIAL, open on an
// open object and close on a closed one calls the library even when the file
// is closed; the library then answers 6, returned as -1006.
//
// Record numbers are positional and last only until the next add or remove.
// add, update and remove leave no current record; find, readByNumber, first,
// next, last and previous set it. Buffers are the caller's: records of the
// file's record length, keys of the given key length.
//
// The virtual operations keep a fixed slot order: create, add, remove,
// update, find, then IndexedRecordFile's createIndexed and addRecord. The
// destructor is therefore not virtual; objects are never deleted through a
// base pointer.
#pragma once

#include <cstdint>

#include "recfile/db.h"

enum RecordFileType : int16_t {
  RF_NONE = -1,
  RF_INDEXED = 0,
  RF_VARIABLE = 1,
  RF_RANDOM = 2,
  RF_SEQUENTIAL = 3,
};

constexpr int DESCRIPTOR_CAPACITY = 80;
constexpr int RECORD_FILE_DIRECTORY_CAPACITY = 80;  // NUL included
constexpr int RECORD_FILE_NAME_CAPACITY = 14;       // NUL included

// Builds the descriptor that create hands the library, into `out`
// (DESCRIPTOR_CAPACITY bytes). Returns 0 or the create code -2, -4, -5, -6;
// an unknown type gives 0 and an empty text.
int16_t buildDescriptor(char* out, int16_t fileType, int16_t recordLength, int16_t blockSize,
                        int16_t base, int16_t keyLength, int16_t attributeLength,
                        int16_t dupsKeyword);

class RecordFile {
 public:
  RecordFile();
  ~RecordFile();  // closes the file
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Slot 0: creates (replacing) the file and leaves it open.
  virtual int16_t create(int16_t recordLength, int16_t blockSize, int16_t base, int16_t keyLength,
                         int16_t attributeLength, int16_t dupsKeyword);
  // Slot 1: adds a record; its number, or -1.
  virtual int32_t add(const void* record, int16_t length);
  // Slot 2: deletes the current record.
  virtual int16_t remove();
  // Slot 3: overwrites the current record (keep its key).
  virtual int16_t update(const void* record);
  // Slot 4: finds the first record whose key starts with keyLength bytes of
  // key (0: the whole key) and makes it current.
  virtual int16_t find(void* recordOut, const void* key, int16_t keyLength);

  // Copies the names (refusing texts that do not fit) and sets the type.
  void setNames(const char* directory, const char* fileName, int16_t fileType);
  // Declares the record and key lengths of the caller's buffers. From then on
  // open refuses a file of another shape and create one of another shape,
  // both with -1018 "DB-Invalid File Header", so the library never copies
  // more bytes than the caller's buffers hold. A caller that passes fixed
  // buffers should always declare them.
  void expectShape(int16_t recordLength, int16_t keyLength);
  int16_t open();  // 0 at once when already open
  // For reading only (dbOpenReadOnly): nothing of the file is ever written.
  int16_t openReadOnly();
  void close();
  uint32_t recordNumber();  // of the current record, 0 if none
  int16_t readByNumber(uint32_t number, void* recordOut, int16_t* lengthOut = nullptr);
  int16_t first(void* recordOut, int16_t* lengthOut = nullptr);
  int16_t next(void* recordOut, int16_t* lengthOut = nullptr);
  int16_t last(void* recordOut, int16_t* lengthOut = nullptr);
  int16_t previous(void* recordOut, int16_t* lengthOut = nullptr);
  int16_t getAttributes(void* out);
  int16_t putAttributes(const void* in);
  int16_t lastError();  // -(dbError) - 1000

  DbFile* handle = nullptr;  // owned by the library; null while closed
  int16_t fileType = RF_NONE;
  char directory[RECORD_FILE_DIRECTORY_CAPACITY] = {};
  char fileName[RECORD_FILE_NAME_CAPACITY] = {};

 protected:
  static int16_t code();  // 0, or -(dbError) - 1000

 private:
  bool namesTooLong_ = false;
  bool shaped_ = false;
  DbShape shape_{};
};

class IndexedRecordFile : public RecordFile {
 public:
  IndexedRecordFile(const char* directory, const char* fileName);

  // Slot 5: create with base 0.
  virtual int16_t createIndexed(int16_t recordLength, int16_t keyLength, int16_t blockSize,
                                int16_t attributeLength, int16_t dupsKeyword);
  // Slot 6: add with length 0.
  virtual int32_t addRecord(const void* record);
};
