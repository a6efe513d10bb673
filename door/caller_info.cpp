// Storage of the caller facts.
#include "door/caller_info.h"

#include <cstring>

#include "pc/files.h"

// Defines the shared caller facts and gives program start and reset one set of defaults.
static CallerInfo initialCallerInfo() {
  CallerInfo info{};
  std::strcpy(info.nodeNumber, "  ");
  info.commType = -1;
  info.commHandle = -1;
  return info;
}

CallerInfo callerInfo = initialCallerInfo();
PcboardCopy pcboardCopy;

void resetCallerInfo() {
  callerInfo = initialCallerInfo();
  resetSessionFlags();
  // The next line clears the pointer, so the file goes first.
  delete pcboardCopy.file;
  pcboardCopy = PcboardCopy{};
}
