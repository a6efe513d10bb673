// libFuzzer target: arbitrary bytes from the caller's line, through the UART
// model, its interrupt handler and the receive queue, into the input layer,
// read as every screen reads them: single keys, a line of a given
// length, the command line, the Enter pause. The first byte picks what is
// read and the line's length. Invariants: a line read never exceeds its
// length and ends within its buffer, the command line stays upper-case, and
// every wait ends (on the bytes, or when the script runs out).
#include <cstring>
#include <string>

#include "door/caller_info.h"
#include "terminal/input.h"
#include "terminal/port.h"
#include "terminal/serial.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FreshDoor door;
  callerTerminal.localMode = false;
  callerTerminal.displayOn = true;
  callerTerminal.ansi = data[0] & 0x80;
  callerTerminal.ansiControl = callerTerminal.ansi;
  // The UART taken over as for a caller on COM1, so the bytes come through
  // the interrupt handler and the receive queue.
  serialPort.comPort = 1;
  fuzzCheck(takeOverUart() == 1, "the UART taken over");
  door.pc->callerTypes(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

  const int16_t length = static_cast<int16_t>(1 + data[0] % 40);
  try {
    for (int turn = 0; turn < 64 && !sessionEnded; ++turn) {
      switch ((data[0] + turn) % 4) {
        case 0: {
          char line[64];
          std::memset(line, 'x', sizeof line);
          readLine(line, length);
          size_t n = strnlen(line, sizeof line);
          fuzzCheck(n < sizeof line && n <= static_cast<size_t>(length), "a line within its length");
          break;
        }
        case 1:
          readCommandLine();
          fuzzCheck(strnlen(lineBuffer, LINE_BUFFER_SIZE) < LINE_BUFFER_SIZE, "command line within its buffer");
          for (const char* p = lineBuffer; *p; ++p) fuzzCheck(!(*p >= 'a' && *p <= 'z'), "command line upper-cased");
          break;
        case 2:
          waitAnyKey();
          break;
        case 3:
          waitEnter();
          break;
      }
    }
  } catch (const ScriptExhausted&) {
    // A wait outlasting the caller's bytes: the input ends.
  }
  try {
    restorePort();  // its drain may wait on the caller too
  } catch (const ScriptExhausted&) {
  }
  return 0;
}
