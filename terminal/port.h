// Taking over and giving back the machine for the session: the serial port
// (the door's own UART driver, or a FOSSIL driver) and the interrupt hooks.
//
// Port life:  closed --openPort--> active UART | active FOSSIL | inactive | local
//             --restorePort--> closed.
// The hooks (timer tick to the watchdog, BIOS video, DOS, Ctrl-Break) exist
// from openPort to restorePort in every mode. In local mode openPort only
// installs them and restorePort only removes them.
//
// Standard ports by COM number: 1 3F8h IRQ 4, 2 2F8h IRQ 3, 3 3E8h IRQ 4,
// 4 2E8h IRQ 3; any other number leaves the port inactive. The line speed and
// format stay as the BBS set them: the divisor latch is never touched.
#pragma once

#include <cstdint>

struct Regs;

// The optional port override PORT:<hex address>:<IRQ> or PORT:F:<n>, looked
// for in `a` and then in `b` (either may be nullptr). 0 when there is none or
// it was taken; 1 when it is malformed (*errorCode 7) or names a FOSSIL
// driver that does not answer (*errorCode 8), and local mode is then set.
int parsePortParameter(const char* a, const char* b, int* errorCode);

void openPort(int16_t comPort);
void restorePort();

// Re-initialises the UART: IER off, pending conditions read away, FIFO
// detection (FCR C1h), IER 0Dh, MCR 0Bh. The sysop shell calls it on return.
void uartInit();
// The UART part of openPort alone: port chosen, UART set up, the serial
// vector installed and its IRQ opened. 1 when the port became active.
int takeOverUart();

// modemStatus's answer, in bits: bit 0 nothing may be sent now, bit 1 the
// carrier is lost (which holds the output too).
enum ModemStatus : int {
  MODEM_READY = 0,         // CTS up, and the carrier there or not watched
  MODEM_HOLD = 1,          // CTS down, the carrier there
  MODEM_CARRIER_LOST = 3,  // DCD down while watched, or DCD and CTS both down
};
ModemStatus modemStatus();
int carrierPresent();
void lowerDtr();
void raiseDtr();
// Waits until the transmit queue and the UART are empty: 0 done, 1 gave up
// after five passes of drainTurns x 55 ms without progress.
int drainOutput();
// A modem command straight to the UART, outside the queue (which is emptied).
void sendRaw(const char* text);

// Ctrl-Break (vector 23h) while the door runs: end the session, not the program.
void breakHandler(Regs& regs);
