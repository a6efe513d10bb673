// The 8250/16450/16550A register file as the data sheet names it: one set
// of names for the driver that programs the card and the model that is it.
// Offsets from the card's base address; the divisor latch (DLL, DLM) sits at
// 0 and 1 while LCR's DLAB bit is set.
#pragma once

#include <cstdint>

constexpr uint16_t UART_REGISTERS = 8;  // ports from the base
constexpr uint16_t UART_RBR = 0;        // read: receiver buffer
constexpr uint16_t UART_THR = 0;        // write: transmitter holding register
constexpr uint16_t UART_DLL = 0;        // divisor latch, low byte (DLAB set)
constexpr uint16_t UART_IER = 1;        // interrupt enable
constexpr uint16_t UART_DLM = 1;        // divisor latch, high byte (DLAB set)
constexpr uint16_t UART_IIR = 2;        // read: interrupt identification
constexpr uint16_t UART_FCR = 2;        // write: FIFO control (16550A)
constexpr uint16_t UART_LCR = 3;        // line control
constexpr uint16_t UART_MCR = 4;        // modem control
constexpr uint16_t UART_LSR = 5;        // line status
constexpr uint16_t UART_MSR = 6;        // modem status
constexpr uint16_t UART_SCR = 7;        // scratch

// IER
constexpr uint8_t IER_ERBFI = 0x01;  // received data available (and character time-out)
constexpr uint8_t IER_ETBEI = 0x02;  // transmitter holding register empty
constexpr uint8_t IER_ELSI = 0x04;   // receiver line status: overrun, parity, framing, break
constexpr uint8_t IER_EDSSI = 0x08;  // modem status: a delta bit of MSR set
constexpr uint8_t IER_ALL = 0x0F;

// IIR: bit 0 clear while an interrupt is pending, the cause in bits 1-3
// (highest priority first below), bits 6-7 set while the FIFO is on.
constexpr uint8_t IIR_NO_INT = 0x01;
constexpr uint8_t IIR_ID = 0x0E;      // the cause
constexpr uint8_t IIR_ID_8250 = 0x06; // the cause as an 8250 reports it (bits 1-2)
constexpr uint8_t IIR_RLS = 0x06;     // receiver line status (cleared by reading LSR)
constexpr uint8_t IIR_RDA = 0x04;     // received data available (cleared by reading RBR)
constexpr uint8_t IIR_CTI = 0x0C;     // character time-out, 16550A (bits 1-2 read as RDA)
constexpr uint8_t IIR_THRE = 0x02;    // THR empty (cleared by reading IIR or writing THR)
constexpr uint8_t IIR_MS = 0x00;      // modem status (cleared by reading MSR)
constexpr uint8_t IIR_FIFOS_ON = 0xC0;      // as a 16550A shows its FIFO on
constexpr uint8_t IIR_FIFO_ENABLED = 0x80;  // bit 7: some FIFO is on (a 16550 sets only this one)

// FCR
constexpr uint8_t FCR_FIFO_ENABLE = 0x01;
constexpr uint8_t FCR_RCVR_RESET = 0x02;
constexpr uint8_t FCR_XMIT_RESET = 0x04;
constexpr uint8_t FCR_TRIGGER_SHIFT = 6;   // bits 6-7: receive trigger level 1, 4, 8, 14
constexpr uint8_t FCR_TRIGGER_14 = 0xC0;

// LCR
constexpr uint8_t LCR_WLS_8 = 0x03;  // eight data bits, one stop bit, no parity
constexpr uint8_t LCR_DLAB = 0x80;   // divisor latch access

// MCR
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT1 = 0x04;
constexpr uint8_t MCR_OUT2 = 0x08;  // on the PC's card: gates the interrupt output to the 8259
constexpr uint8_t MCR_LOOP = 0x10;
constexpr uint8_t MCR_ALL = 0x1F;

// LSR
constexpr uint8_t LSR_DR = 0x01;    // data ready
constexpr uint8_t LSR_OE = 0x02;    // overrun error
constexpr uint8_t LSR_PE = 0x04;    // parity error
constexpr uint8_t LSR_FE = 0x08;    // framing error
constexpr uint8_t LSR_BI = 0x10;    // break interrupt
constexpr uint8_t LSR_THRE = 0x20;  // transmitter holding register empty
constexpr uint8_t LSR_TEMT = 0x40;  // transmitter empty
constexpr uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;  // cleared by reading LSR

// MSR: the lines in bits 4-7, what changed since the last read in bits 0-3.
constexpr uint8_t MSR_DCTS = 0x01;
constexpr uint8_t MSR_DDSR = 0x02;
constexpr uint8_t MSR_TERI = 0x04;  // trailing edge of a ring
constexpr uint8_t MSR_DDCD = 0x08;
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t MSR_RI = 0x40;
constexpr uint8_t MSR_DCD = 0x80;
constexpr uint8_t MSR_LINES = 0xF0;
