// Storage of the caller facts and the session flags.
#include "door/caller_info.h"

#include <cstring>

#include "terminal/platform/files.h"

static CallerInfo initialCallerInfo() {
  CallerInfo info{};
  std::strcpy(info.nodeNumber, "  ");
  info.commType = -1;
  info.commHandle = -1;
  return info;
}

CallerInfo callerInfo = initialCallerInfo();
volatile int16_t sessionEnded;
volatile uint8_t exitReason;
volatile int16_t remoteOff;
volatile int16_t minuteFlag;
volatile int16_t inactivityExpired;
int16_t hangUpOnCarrierLoss;
PcboardCopy pcboardCopy;

void resetCallerInfo() {
  callerInfo = initialCallerInfo();
  sessionEnded = 0;
  exitReason = Normal;
  remoteOff = 0;
  minuteFlag = 0;
  inactivityExpired = 0;
  hangUpOnCarrierLoss = 0;
  delete pcboardCopy.file;
  pcboardCopy = PcboardCopy{};
}
