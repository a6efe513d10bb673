// The DOS service (interrupt 21h) of the emulated PC, and its console driver.
//
// Functions served (AH):
//   02h  console output of DL. The console driver installed is an ANSI
//        interpreter of the ANSI.SYS kind (ansi_console.h) that draws through
//        int 10h, so the video hooks see its line feeds and cursor moves.
//   2Ah  date: CX year, DH month, DL day.   2Ch  time: CH hour, CL minute, DH second.
//   40h  write CX bytes at `data` to handle BX: handles 1 and 2 go to the
//        console (byte by byte through function 02h); AX := bytes written.
//   4Bh  AL=00h: run the program named at `data` (a NUL-terminated path) with
//        no arguments and wait for it to end; carry set when it cannot start.
//        The backend hands the real terminal to it and takes it back.
// Other functions return with carry set (function not supported here).
#pragma once

#include "pc/pc.h"

void dosService(Regs& regs);

// Runs `program` through DOS function 4Bh; false when it could not start.
bool dosExec(const char* program);

// A variable of the environment, or nullptr when it is not set. On this host
// the sysop's command processor is named by SHELL more often than COMSPEC:
// COMSPEC falls back to SHELL, then to /bin/sh.
const char* dosEnvironment(const char* name);
