// The FOSSIL path: the door's calls of a FOSSIL driver on interrupt 14h.
//
// The port parameter PORT:F:n selects it; the driver is looked for with
// function 1Ch and, when that does not answer 1954h, with 04h. The function
// that answered decides the closing one (1Dh after 1Ch, 05h after 04h).
#pragma once

#include <cstdint>

// The function that opened the port, in the high byte: 1C00h or 0400h.
extern uint16_t fossilOpenFunction;

// One driver call, DX = comPort; AX as the driver returned it.
uint16_t fossilCall(uint8_t function, uint8_t al = 0);
// 1 when a driver answered (the port is open), else 0.
int fossilDetect();
// Waits for the output to be sent, then closes the port.
void fossilClose();

void resetFossil();
