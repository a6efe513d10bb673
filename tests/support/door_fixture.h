// A door on a fresh simulated PC: every global the door keeps is put back to
// its program-start state, and the test runs in a scratch directory of its
// own that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/sim_pc.h"
#include "tests/support/scratch_dir.h"

class DoorFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file into the scratch directory (bytes as given).
  void writeFile(const std::string& name, const std::string& bytes);
  std::string readFile(const std::string& name);
  bool fileExists(const std::string& name);
  // A remote caller on COM1 with the carrier up: the UART driver set up over
  // the simulated line (no watchdog or console hooks).
  void remoteCaller(bool ansi);
  // A local caller: local mode, display on.
  void localCaller(bool ansi);

  std::unique_ptr<SimPc> pc;
  std::unique_ptr<ScratchDir> scratchDir;
  std::string scratch;  // its path, the current directory during the test
  std::string previousDirectory;
};

// Puts every door global back to program start (also used by benchmarks).
void resetDoorGlobals();
