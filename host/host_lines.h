// The host's lines behind the emulated PC's COM ports.
//
// Which line COM n means is a host setting: TALLYKIN_COM<n> in the
// environment names a device path, `stdio` (bytes in on standard input, out
// on standard output) or `fd:N` (a descriptor the BBS left open); without it
// COM n is the serial device /dev/ttyS(n-1).
//
// Two kinds of line:
// - a serial device (one whose modem lines the kernel reports): raw termios
//   with the speed and format left as the BBS set them, DCD/CTS/DSR/RI from
//   TIOCMGET, DTR and RTS driven with TIOCMBIS/TIOCMBIC, so dropping DTR makes
//   the modem hang up;
// - a connection (a pty, a socket, a pipe, stdin/stdout): the carrier is up
//   until the peer goes (a read giving end of file, EIO or ECONNRESET, poll
//   reporting a hang-up, a write to a closed peer, or SIGHUP), CTS and DSR
//   are always up, and dropping DTR shuts the connection down. A tty among
//   them (a pty's slave side) is put in raw mode too.
// Every setting changed is put back when the door gives the port back:
// termios, the descriptor's blocking mode. A descriptor the BBS handed over
// is never closed.
//
// I/O is non-blocking: input is read only as fast as the UART's FIFO takes
// it, output is batched and written when the batch is full, when the door
// idles or delays, and at the latest a few milliseconds later; a descriptor
// that would block holds the UART's THR-empty back.
//
// A line that cannot be opened is reported once on standard error when the
// program ends (the screen belongs to the console until then), and the port
// then shows no carrier, so the session ends at once.
#pragma once

class SerialLine;

// The line for COM `comNumber`, opened on first use and kept until exit;
// nullptr when it cannot be opened.
SerialLine* hostLineFor(int comNumber);
// True when a COM port's line is standard input and output, which the
// sysop's console must then leave alone.
bool hostLinesUseStdio();
// True once a line opened here is the door's own terminal: standard input
// or output, or the same terminal or socket by another descriptor. The
// sysop's console then stays off it, or leaves it if it had started.
bool hostLineOnConsoleTerminal();
// Messages about lines that could not be opened, for the end of the program.
void reportHostLineFailures();
// Whether a caller's line was asked for and could not be opened: the session
// then ended at once, which is no success.
bool hostLineNotOpened();
// For the crash handler (async-signal-safe): every line's terminal modes
// (raw mode off, CLOCAL as the BBS had it, the speed) and descriptor flags
// put back as they were before the door took the line.
void restoreHostLinesForCrash();
// SIGHUP or SIGTERM while any line is in use (the signal handler asks
// hostLinesTakeHangUp): the caller is gone, and the door has little time.
void hostLinesHangUp();
bool hostLinesTakeHangUp();
bool hostLinesHangUpSignalled();
