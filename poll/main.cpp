// TALLYKIN: the program. The emulated PC is put on the host, then the door
// runs; --help and --version are answered before the console is taken over.
#include <cstdio>

#include "poll/command_words.h"
#include "poll/session.h"
#include "terminal/platform/host/host_pc.h"

int main(int argc, char** argv) {
  if (int rc = doorCommandWord(argc, argv, stdout); rc >= 0) return rc;
  HostPc host;
  return tallykinMain(argc, argv);
}
