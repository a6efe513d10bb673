// A critical section that puts the interrupt flag back as it found it
// (pushf; cli ... popf): code that runs both from the main flow and with
// interrupts already off must not turn them on.
#pragma once

#include "pc/pc.h"

class InterruptsOff {
 public:
  InterruptsOff() : wereOn_(interruptsEnabled()) { disableInterrupts(); }
  ~InterruptsOff() {
    if (wereOn_) enableInterrupts();
  }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  bool wereOn_;
};
