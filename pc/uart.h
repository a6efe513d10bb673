// The serial card: an 8250/16450 or 16550A UART model on the I/O bus, wired to
// a SerialLine and to one IRQ of the 8259.
//
// Registers and bits as uart_registers.h names them. The divisor latch (LCR's
// DLAB) is kept but has no effect on the line. IIR names the highest cause
// pending: line status (an error the line reported), then received data (or
// the 16550A's character time-out), then THR empty, then modem status.
// Reading IIR while it names THR empty clears that cause; reading LSR clears
// its error bits, reading MSR its delta bits.
// The 8250/16450 holds one received byte and one byte to send; the 16550A
// holds 16 of each once its FIFO is on. Received data interrupts at the
// trigger level; fewer bytes waiting give the character time-out.
//
// The IRQ is an edge, as on the PC's ISA bus: the model raises the 8259's
// request when its interrupt output goes from inactive to active (a cause
// pending and OUT2 set), which is why a driver writes IER 0 and back to get
// a fresh edge for a condition still pending.
//
// Receive errors (overrun, parity, framing, break) that the line reports
// are taken at the same service points as its bytes: they show in LSR until
// it is read, and raise the line-status interrupt where IER enables it.
//
// Line traffic: bytes written to the transmitter wait in it until the next
// delivery point that services devices (every point on the virtual clock;
// on the host every few dozen, and before the door idles), then move to the
// line as fast as the line takes them: the driver meanwhile queues more, and
// each THR-empty interrupt sends a whole burst. A driver polling LSR, or
// polling MSR with only an unchanged MCR written in between (a driver waiting
// for room in its queue), sees the transmitter finish. A line that refuses (back-pressure) keeps THR-empty
// back. Received bytes are taken from the line only at delivery points with
// interrupts on, and only as many as the receive FIFO has room for, so a
// flood from the caller can never keep an interrupt handler busy for ever.
#pragma once

#include <cstdint>

class SerialLine;

enum class UartKind : uint8_t { Uart16450, Uart16550A };

// Fits the card for COM `comNumber` at `base` on `irq`, with the backend's
// line for that port (a line that is never up when the backend has none).
// A card already fitted is removed first.
void fitUart(uint16_t base, uint8_t irq, int comNumber);
// Takes the card out and releases its line (host settings put back).
void removeUart();
// The port is given back: the line's output is handed on and the host side
// put back as found (termios, the connection); the card stays fitted.
void releaseUartLine();
// The fitted card's line, or nullptr.
SerialLine* uartLine();

// Power-on state: no card (resetPc).
void resetUarts();
