// The descriptor language and the header rules: deriving a new header from a
// descriptor, and checking a header read from a file.
#include <cstring>

#include "recfile/db.h"
#include "recfile/dbformat.h"

namespace {

constexpr int KEYWORD_CAPACITY = 20;  // letters kept of a keyword
constexpr int VALUE_CAPACITY = 50;    // characters kept of a value

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// Blanks and control characters, stepped over after "=".
bool isBlankOrControl(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u != 0 && (u <= ' ' || u == 0x7F);
}

// Decimal conversion: optional sign, digits up to the first non-digit, no
// digits give 0. Saturates far outside the 16-bit range so that the range
// test below sees every overflow.
long parseNumber(const char* text) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  while (*text >= '0' && *text <= '9') {
    if (value < 1000000) value = value * 10 + (*text - '0');
    ++text;
  }
  return negative ? -value : value;
}

// Options that set a type.
struct TypeWord {
  const char* keyword;
  uint16_t typeCode;
};
constexpr TypeWord kTypeWords[] = {
    {"SEQ", DB_TYPE_SEQ}, {"RAN", DB_TYPE_RAN}, {"IDX", DB_TYPE_IDX}, {"VAR", DB_TYPE_VAR}};

// Options that set a 16-bit field from their number.
struct NumberOption {
  const char* keyword;
  uint16_t DbHeader::*field;
};
constexpr NumberOption kNumberOptions[] = {
    {"BLK", &DbHeader::blockSize},       {"REC", &DbHeader::recordLength},
    {"BASE", &DbHeader::base},           {"KEY", &DbHeader::keyLength},
    {"ATR", &DbHeader::attributeLength}, {"MLINKS", &DbHeader::mLinks},
    {"OLINKS", &DbHeader::oLinks},       {"KLINKS", &DbHeader::kLinks}};

}  // namespace

int16_t dbApplyOption(DbHeader& header, const char* keyword, const char* value) {
  dbError = DB_NO_ERROR;
  for (const TypeWord& t : kTypeWords) {
    if (std::strcmp(keyword, t.keyword) == 0) {
      if (header.typeCode != 0) dbError = DB_INVALID_TYPE;
      else header.typeCode = t.typeCode;
      return 0;
    }
  }
  for (const NumberOption& o : kNumberOptions) {
    if (std::strcmp(keyword, o.keyword) == 0) {
      long number = parseNumber(value ? value : "");
      // The fields are unsigned 16-bit; a value they cannot hold would make
      // a header that means something else than was asked.
      if (number < 0 || number > 0xFFFF) dbError = DB_INVALID_HEADER;
      else header.*o.field = static_cast<uint16_t>(number);
      return 0;
    }
  }
  // The flag reads the way the option table has always defined it: NODUPS
  // sets DB_FLAG_DUPLICATES, under which equal keys are accepted.
  if (std::strcmp(keyword, "DUPS") == 0) {
    header.flags = static_cast<uint16_t>(header.flags & ~DB_FLAG_DUPLICATES);
  } else if (std::strcmp(keyword, "NODUPS") == 0) {
    header.flags = static_cast<uint16_t>(header.flags | DB_FLAG_DUPLICATES);
  } else {
    dbError = DB_INVALID_OPTION;
  }
  return 0;
}

int16_t dbParseDescriptor(DbHeader& header, const char* descriptor) {
  dbError = DB_NO_ERROR;
  const char* p = descriptor ? descriptor : "";
  while (*p) {
    while (*p && !isLetter(*p)) ++p;
    if (!*p) break;
    char keyword[KEYWORD_CAPACITY + 1] = {};
    int k = 0;
    for (; isLetter(*p); ++p) {
      char c = *p;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (k < KEYWORD_CAPACITY) keyword[k++] = c;
    }
    while (*p && *p != '=' && *p != ',') ++p;
    char value[VALUE_CAPACITY + 1] = {};
    if (*p == '=') {
      ++p;
      while (isBlankOrControl(*p)) ++p;
      int v = 0;
      for (; *p && *p != ',' && !isWhite(*p); ++p)
        if (v < VALUE_CAPACITY) value[v++] = *p;
      while (*p && *p != ',') ++p;
    }
    dbApplyOption(header, keyword, value);
    if (dbError) break;
  }
  return 0;
}

// A known file type that this library opens (index files only); sets dbError.
static bool typeCodeUsable(const DbHeader& h) {
  if (h.typeCode < DB_TYPE_SEQ || h.typeCode > DB_TYPE_VAR) {
    dbError = DB_INVALID_HEADER;
    return false;
  }
  if (h.typeCode != DB_TYPE_IDX) {
    dbError = DB_UNAVAILABLE;
    return false;
  }
  return true;
}

void dbInitHeader(DbHeader& h) {
  dbError = DB_NO_ERROR;
  h.version = DB_VERSION;
  if (!typeCodeUsable(h)) return;
  h.flags = static_cast<uint16_t>(h.flags & ~1u);
  h.blockCount = 0;
  if (h.blockSize == 0) h.blockSize = 512;
  // Sizes are derived in 32 bits and refused when a 16-bit field cannot hold
  // them, instead of wrapping into a header that describes another file.
  uint32_t recordOffset = ENTRY_CHILD_SIZE + 8u * h.oLinks + 12u * h.mLinks + 4u * h.kLinks;
  uint32_t entrySize = recordOffset + h.recordLength;
  uint32_t blockSize = h.blockSize;
  if (2u * entrySize + NODE_OVERHEAD > blockSize) blockSize = 2u * entrySize + NODE_OVERHEAD;
  blockSize = (blockSize + 511u) & ~511u;
  if (recordOffset > 0xFFFF || entrySize > 0xFFFF || blockSize > 0xFFFF ||
      h.attributeLength > DB_MAX_ATTRIBUTE_LENGTH) {
    dbError = DB_INVALID_HEADER;
    return;
  }
  h.recordOffset = static_cast<uint16_t>(recordOffset);
  h.entrySize = static_cast<uint16_t>(entrySize);
  h.blockSize = static_cast<uint16_t>(blockSize);
  h.recordCount = 0;
  h.entriesPerBlock = static_cast<uint16_t>((blockSize - NODE_OVERHEAD) / entrySize);
  h.rootBlock = 0;
  h.freeListHead = 0;
  if (h.keyLength > h.recordLength) dbError = DB_INVALID_HEADER;
}

void dbCheckHeader(DbHeader& h) {
  dbError = DB_NO_ERROR;
  if (h.version == DB_OLD_VERSION) h.version = DB_VERSION;
  if (h.version != DB_VERSION) {
    dbError = DB_VERSION_MISMATCH;
    return;
  }
  if (!typeCodeUsable(h)) return;
  if (h.blockSize == 0 || h.entrySize == 0 || h.entriesPerBlock == 0 ||
      static_cast<uint32_t>(h.recordOffset) + h.recordLength != h.entrySize ||
      h.keyLength > h.recordLength) {
    dbError = DB_INVALID_HEADER;
    return;
  }
  // Every file this library creates also satisfies the following; the block
  // operations size their moves by these fields, so a header that breaks
  // them would let a block overrun its buffer.
  if (h.blockSize % 512u != 0 || h.recordOffset < ENTRY_CHILD_SIZE || h.entriesPerBlock < 2 ||
      static_cast<uint32_t>(h.entriesPerBlock) * h.entrySize + NODE_OVERHEAD > h.blockSize ||
      h.attributeLength > DB_MAX_ATTRIBUTE_LENGTH || h.blockCount > DB_MAX_BLOCKS ||
      h.rootBlock > h.blockCount || h.freeListHead > h.blockCount) {
    dbError = DB_INVALID_HEADER;
  }
}
