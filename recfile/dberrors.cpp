// The error code and its texts.
#include "recfile/db.h"

// Holds the error code shared by the library's calls, which report failure by setting it, and
// turns a code into its fixed text.
int16_t dbError = DB_NO_ERROR;

namespace {

// The code is the index, so the order of the texts must follow the numbering of the codes.
constexpr const char* kErrorTexts[] = {
    "DB-No error",                  // 0
    "DB-Data File Not Found",       // 1
    "DB-Read Error",                // 2
    "DB-End Of File",               // 3
    "DB-Write Error",               // 4
    "DB-Data File Not Created",     // 5
    "DB-Data File Not Open",        // 6
    "DB-Invalid Block",             // 7
    "DB-Buffer Error",              // 8
    "DB-No Current Record",         // 9
    "DB-Record Deleted",            // 10
    "DB-Free List Error",           // 11
    "DB-Invalid Block Size",        // 12
    "DB-Index File Corrupted",      // 13
    "DB-Record Not Found",          // 14
    "DB-Duplicate Key",             // 15
    "DB-Invalid Request",           // 16
    "DB-Random File Corrupted",     // 17
    "DB-Invalid File Header",       // 18
    "DB-File Version Mismatch",     // 19
    "DB-Invalid Link Descriptor",   // 20
    "DB-Linked List Corrupted",     // 21
    "DB-Invalid File Type",         // 22
    "DB-Invalid File Option",       // 23
    "DB-Can't Allocate Memory",     // 24
    "DB-Var File Rec Size Error",   // 25
    "DB-Var File Check Sum Error",  // 26
    "DB-Feature Unavailable",       // 27
    "DB-Invalid Dictionary",        // 28
    "DB-Invalid Name",              // 29
    "DB-Invalid Error #",           // 30
};
// Stops the build when the table and the highest code drift apart: 31 texts for codes 0 to 30. It
// does not notice two texts swapped.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == DB_INVALID_ERROR_NUMBER + 1);

}  // namespace

const char* dbErrorText(int16_t code) {
  // Codes outside the table share its last text, so -1 and 31 both give entry 30 and the result is
  // never null.
  if (code < 0 || code > DB_INVALID_ERROR_NUMBER) code = DB_INVALID_ERROR_NUMBER;
  return kErrorTexts[code];
}
