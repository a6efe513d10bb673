// Date, time and delays over the backend's clocks.
#include "pc/clock.h"

#include "pc/pc.h"
#include "pc/video.h"

DosDate dosGetDate() {
  DosDate d;
  DosTime t;
  pcBackend().wallClock(d, t);
  return d;
}

DosTime dosGetTime() {
  DosDate d;
  DosTime t;
  pcBackend().wallClock(d, t);
  return t;
}

void delayMs(uint32_t milliseconds) {
  PcBackend& b = pcBackend();
  uint64_t end = b.monotonicMs() + milliseconds;
  deliveryPoint();
  presentScreen();
  for (uint64_t now = b.monotonicMs(); now < end; now = b.monotonicMs()) {
    uint64_t next = nextTickDueMs();
    // idle() may return early on input; a delay does not end for a key.
    b.idle(next < end ? next : end);
    deliveryPointAfterWait();
  }
}

void delaySeconds(uint16_t seconds) { delayMs(static_cast<uint32_t>(seconds) * 1000); }
