// What every fuzz target shares: a scratch folder of its own to work in, a
// fresh door on a simulated PC for each input, and a loud failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/sim_pc.h"

// Moves into a new folder under the temporary directory (made once per
// process, removed at exit), so inputs never touch the tree or another run.
void enterScratchFolder();

void writeBytes(const char* name, const uint8_t* data, size_t size);
void writeBytes(const char* name, const std::string& bytes);
std::string readBytes(const char* name);

// A door at program start on a fresh simulated PC, the clock started. Virtual
// time is cut short: five idle seconds with nothing left to read end the
// input (ScriptExhausted).
struct FreshDoor {
  FreshDoor();
  ~FreshDoor();
  std::unique_ptr<SimPc> pc;
};

// An invariant broke: says which on stderr and aborts, so libFuzzer keeps the
// input as a crash.
[[noreturn]] void fuzzFail(const char* what);
inline void fuzzCheck(bool ok, const char* what) {
  if (!ok) fuzzFail(what);
}

// Every text the drop-file readers fill in `callerInfo` ends inside its
// buffer, whatever the file held.
void checkCallerTexts();
