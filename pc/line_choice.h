// The caller's line named for this run by the sysop (the door's LINE: word)
// or by the drop file (DOOR32.SYS's comm type and handle), which the host
// takes over its usual mapping of COM ports (TALLYKIN_COM<n>, /dev/ttyS<n-1>)
// for whichever port the door opens.
//
// Values, as the host's lines read them:
//   stdio           the door's standard input and output, raw bytes
//   fd:N            descriptor N, inherited from the BBS, raw bytes
//   telnet:N        descriptor N, the door being the telnet server
//   telnet:stdio    standard input and output, the door being the telnet server
//   telnet-host:N   descriptor N, telnet already negotiated by the BBS
//   /a/device/path  a serial device or a pty (any absolute path)
// The two telnet modes are described in telnet.h.
#pragma once

// True when `value` has one of the forms above (N: 0 to 65535).
bool lineChoiceValid(const char* value);
// Takes `value` (valid) as the line of this run; nullptr forgets it.
void chooseLine(const char* value);
// The line chosen for this run, or nullptr.
const char* chosenLine();
// True when descriptor `fd` is open in this process.
bool lineDescriptorOpen(int fd);
// True when the chosen line is the door's own standard input or output, so
// the sysop's console must stay off that terminal.
bool chosenLineIsStdio();
