// The serial card: an 8250/16450 or 16550A UART model on the I/O bus, wired to
// a SerialLine and to one IRQ of the 8259.
//
// Registers at offsets from the base (DLAB, LCR bit 7, swaps 0 and 1 for the
// divisor latch, kept but without effect on the line):
//   0  read: receive buffer (the oldest FIFO byte)   write: transmit holding
//   1  IER: 01h received data, 02h THR empty, 04h line status, 08h modem status
//   2  read IIR: 01h none pending, else the cause in bits 1-3 in the 8250's
//      priority order (06h line status, 04h received data, 0Ch character
//      time-out, 02h THR empty, 00h modem status); bits 6-7 set while the
//      FIFO is on. Reading it while it names THR empty clears that cause.
//      write FCR (16550A only): 01h FIFO on (a change empties both FIFOs),
//      02h/04h empty the receive/transmit FIFO, bits 6-7 trigger 1/4/8/14.
//   3  LCR   4  MCR: DTR, RTS, OUT1, OUT2 (OUT2 gates the IRQ to the 8259)
//   5  LSR: 01h data ready, 02h overrun (10h.. errors cleared by reading),
//      20h THR empty, 40h transmitter empty
//   6  MSR: 10h CTS, 20h DSR, 40h RI, 80h DCD; deltas in bits 0-3, cleared
//      by reading
//   7  scratch
// The 8250/16450 holds one received byte and one byte to send; the 16550A
// holds 16 of each once its FIFO is on. Received data interrupts at the
// trigger level; fewer bytes waiting give the character time-out.
//
// The IRQ is an edge, as on the PC's ISA bus: the model raises the 8259's
// request when its interrupt output goes from inactive to active (a cause
// pending and OUT2 set), which is why a driver writes IER 0 and back to get
// a fresh edge for a condition still pending.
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
