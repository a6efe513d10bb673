// TALLYKIN: the program. The emulated PC is put on the host, then the door runs.
#include "poll/session.h"
#include "terminal/platform/host/host_pc.h"

int main(int argc, char** argv) {
  HostPc host;
  return tallykinMain(argc, argv);
}
