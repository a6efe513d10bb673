// The emulated FOSSIL driver on interrupt 14h, over the same lines as the
// UART model (FOSSIL port n is the backend's line for COM n+1). It is in the
// vector table from power-on; a test replaces or removes it with setVector.
//
// Functions (AH; DX = port; AX as returned):
//   04h, 1Ch  open the port, raise DTR: AX = 1954h, BX = 051Dh
//   05h, 1Dh  close the port (the host side is put back as found)
//   01h AL    send AL, waiting until the driver has taken it; AX = status
//   02h       the next byte in AL, waiting for one; AH 80h when the line
//             dropped while waiting
//   03h       status: AH line status (01h data ready, 20h/40h output
//             empty), AL modem status (the MSR bits, 08h always set)
//   06h AL    DTR off (0) or on (1)
//   08h       wait until output is handed on
//   09h, 0Ah  purge output / input
//   0Bh AL    send AL if it can be taken at once: AX 1 sent, 0 not
//   0Ch       peek: AX = FFFFh when nothing waits, else the byte (AH 0)
// Calls on a port that is not open change nothing but AX (status 0).
#pragma once

#include "pc/pc.h"

void fossilDriver(Regs& regs);
void resetFossilDriver();
