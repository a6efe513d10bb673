// Emulated FOSSIL driver.
#include "pc/fossil_driver.h"

#include "pc/clock.h"
#include "pc/serial_line.h"

namespace {

// Serves FOSSIL calls for one open port at a time, over a line obtained from the backend. An open
// records the line and its port number; other functions get AX = 0 unless DX names that port.
// Looking for input means receiving it, so a status or peek call may move one byte into a holding
// slot, which later reads empty first.
constexpr uint16_t FOSSIL_SIGNATURE = 0x1954;
constexpr uint16_t FOSSIL_INFO = 0x051D;  // BH revision 5, BL the highest function served

SerialLine* line = nullptr;
int openPort = -1;
bool peekHeld = false;
uint8_t peekByte = 0;

bool takeByte(uint8_t& byte) {
  if (peekHeld) {
    peekHeld = false;
    byte = peekByte;
    return true;
  }
  return line->receive(&byte, 1) == 1;
}

bool byteWaiting() {
  if (peekHeld) return true;
  if (line->receive(&peekByte, 1) == 1) peekHeld = true;
  return peekHeld;
}

uint16_t status() {
  uint8_t lineStatus = 0x60;
  if (byteWaiting()) lineStatus |= 0x01;
  // The upper four modem bits pass through: B0h with a byte waiting gives AX = 61B8h.
  uint8_t modem = static_cast<uint8_t>((line->modemLines() & 0xF0) | 0x08);
  return hiLo(lineStatus, modem);
}

// Waits a little for the host (the line's descriptor, or the next tick), with
// what falls due meanwhile delivered.
void pause() {
  line->flush();
  pcBackend().idle(nextTickDueMs());
  deliveryPoint();
}

void close() {
  if (line) {
    // Cleared only while it still names this line, so a line set since then stays in use.
    if (lineInUse() == line) setLineInUse(nullptr);
    line->release();
  }
  line = nullptr;
  openPort = -1;
  peekHeld = false;
}

}  // namespace

void fossilDriver(Regs& r) {
  uint8_t function = r.ah();
  if (function == 0x04 || function == 0x1C) {
    // Closing comes before the lookup, so a failed open leaves no port open and AX unchanged.
    close();
    SerialLine* opened = pcBackend().serialLineFor(r.dx + 1);
    if (!opened) return;  // no such port: no signature
    line = opened;
    openPort = r.dx;
    setLineInUse(line);
    line->setModemControl(true, true);
    r.ax = FOSSIL_SIGNATURE;
    r.bx = FOSSIL_INFO;
    return;
  }
  if (!line || r.dx != openPort) {
    r.ax = 0;
    return;
  }
  switch (function) {
    case 0x05:
    case 0x1D:
      close();
      break;
    case 0x01: {
      uint8_t byte = r.al();
      while (line->transmitRoom() <= 0) pause();
      line->transmit(&byte, 1);
      r.ax = status();
      break;
    }
    case 0x02: {
      uint8_t byte = 0;
      // Input is tried before carrier, so bytes received ahead of a drop are still returned.
      while (!takeByte(byte)) {
        if (!(line->modemLines() & LINE_DCD)) {
          r.ax = 0x8000;
          return;
        }
        pause();
      }
      r.ax = byte;
      break;
    }
    case 0x03:
      r.ax = status();
      break;
    case 0x06:
      line->setModemControl(r.al() != 0, true);
      break;
    case 0x08:
      line->flush();
      break;
    case 0x09:
      break;  // output goes straight to the line's batch; nothing is held back here
    case 0x0A: {
      uint8_t byte;
      peekHeld = false;
      while (line->receive(&byte, 1) == 1) {
      }
      break;
    }
    case 0x0B: {
      uint8_t byte = r.al();
      if (line->transmitRoom() > 0) {
        line->transmit(&byte, 1);
        r.ax = 1;
      } else {
        r.ax = 0;
      }
      break;
    }
    case 0x0C:
      // The byte is zero-extended: a waiting FFh gives 00FFh, distinct from FFFFh.
      r.ax = byteWaiting() ? peekByte : 0xFFFF;
      break;
    default:
      break;
  }
}

// Unlike close(), this forgets the line without releasing it.
void resetFossilDriver() {
  if (line && lineInUse() == line) setLineInUse(nullptr);
  line = nullptr;
  openPort = -1;
  peekHeld = false;
}
