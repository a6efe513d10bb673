// DOS service: console output through the ANSI console driver, write to the
// console handles, date and time.
#include "pc/dos.h"

#include <cstdlib>
#include <cstring>

#include "pc/ansi_console.h"
#include "pc/clock.h"

namespace {

// Every function but console output, which is on the path of every byte of
// ANSI text and so stays in dosService itself, with nothing to save around it.
[[gnu::noinline]] void dateTimeWriteOrExec(Regs& r) {
  switch (r.ah()) {
    case 0x2A: {
      DosDate d = dosGetDate();
      r.cx = static_cast<uint16_t>(d.year);
      r.dx = hiLo(d.month, d.day);
      break;
    }
    case 0x2C: {
      DosTime t = dosGetTime();
      r.cx = hiLo(t.hour, t.minute);
      r.dx = hiLo(t.second, 0);
      break;
    }
    case 0x40:
      if ((r.bx == 1 || r.bx == 2) && r.data) {
        const auto* bytes = static_cast<const uint8_t*>(r.data);
        for (uint16_t i = 0; i < r.cx; ++i) dosConsole().put(bytes[i]);
        r.ax = r.cx;
      } else {
        r.ax = 6;  // invalid handle
        r.carry = true;
      }
      break;
    case 0x4B:
      if (r.al() == 0 && r.data && pcBackend().runProgram(static_cast<const char*>(r.data))) {
        r.ax = 0;
      } else {
        r.ax = 2;  // file not found
        r.carry = true;
      }
      break;
    default:
      r.ax = 1;  // invalid function
      r.carry = true;
      break;
  }
}

}  // namespace

void dosService(Regs& r) {
  r.carry = false;
  if (r.ah() == 0x02) {
    uint8_t ch = r.dl();
    r.setAl(ch);
    dosConsole().put(ch);
    return;
  }
  dateTimeWriteOrExec(r);
}

bool dosExec(const char* program) {
  Regs r;
  r.ax = 0x4B00;
  r.data = program;
  int86(VEC_DOS, r);
  return !r.carry;
}

const char* dosEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value && *value) return value;
  if (std::strcmp(name, "COMSPEC") != 0) return nullptr;
  value = std::getenv("SHELL");
  return value && *value ? value : "/bin/sh";
}
