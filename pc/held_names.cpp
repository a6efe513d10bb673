// The table of held names: fixed slots, written by the main flow, read by a
// signal handler. A slot's path is complete before its flag says so.
#include "pc/held_names.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "pc/files.h"

namespace {

constexpr int SLOTS = 8;
constexpr size_t PATH_MAX_HELD = 512;
char paths[SLOTS][PATH_MAX_HELD];
volatile sig_atomic_t inUse[SLOTS] = {};

}  // namespace

int holdName(const char* path) {
  std::string real = resolveDosPath(path);
  if (real.size() >= PATH_MAX_HELD) return -1;
  for (int i = 0; i < SLOTS; ++i) {
    if (inUse[i]) continue;
    std::memcpy(paths[i], real.c_str(), real.size() + 1);
    inUse[i] = 1;
    return i;
  }
  return -1;
}

void releaseHeldName(int slot) {
  if (slot >= 0 && slot < SLOTS) inUse[slot] = 0;
}

void removeHeldNamesNow() {
  for (int i = 0; i < SLOTS; ++i) {
    if (!inUse[i]) continue;
    unlink(paths[i]);
    inUse[i] = 0;
  }
}

SignalsHeldBack::SignalsHeldBack() {
  sigset_t termination;
  sigemptyset(&termination);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&termination, sig);
  pthread_sigmask(SIG_BLOCK, &termination, &before_);
}

SignalsHeldBack::~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
