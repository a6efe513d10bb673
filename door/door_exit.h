// Door exit: the PCBoard write-back, the exit message of the reason the
// session ended, the hang-up after a lost carrier, and the machine given back.
//
// Messages by exitReason:
//   0 Normal           "Returning to system, Please wait...      \r\n"
//   1 CarrierLost      "\r\n\aCARRIER LOST!!"
//   2 KeyboardTimeout  "\r\n\aAutomatic disconnect, Keyboard Timeout!"
//   3 SysopReturn      "\r\n\aSysop has requested your return to the board..."
//   4 TimeExpired      "\r\n\a Returning to system, time Expired!"
// Runs once (the program's entry guards it). No step reports an error; the
// PCBoard system file is written before any output.
#pragma once

extern const char* const EXIT_MESSAGES[5];

void doorExit();
void hangUp();
