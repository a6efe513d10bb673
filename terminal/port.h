// Taking over and giving back the machine for the session: the serial port
// (when the door drives one) and the interrupt hooks.
//
// Port life:  closed --openPort--> active UART | active FOSSIL | inactive | local
//             --restorePort--> closed.
// The hooks (timer tick, BIOS video, DOS, Ctrl-Break) exist from openPort to
// restorePort in every mode. In local mode openPort only installs them and
// restorePort only removes them.
#pragma once

#include <cstdint>

void openPort(int16_t comPort);
void restorePort();

// Ctrl-Break (vector 23h) while the door runs: end the session, not the program.
void breakHandler(struct Regs& regs);
