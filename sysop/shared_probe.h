// tallykin-sysop check --shared DIR: tells whether a folder that several
// machines share keeps what the door's nodes need of it. The sysop starts it
// on two machines at once against the same share; the two probes meet only
// through files in DIR, as nodes do, and try what the door relies on:
//   - exclusive create: both race to create the same fresh names, and every
//     name must be won by exactly one;
//   - locks: a "deny all" open held on one machine refuses the other's, and
//     the other gets it once the first closes;
//   - overwrites and appends seen under the lock file: the probes take turns
//     holding a lock file and each time rewrite a header in place and append
//     a record to one data file, opened as the door opens its data files;
//     each must find exactly what the other left.
// Files used, all named tallykin-probe.*, are removed at the end. One probe
// alone waits for the other up to JOIN_SECONDS.
//
// Exit status: 0 safe, 1 the test could not be run to its end (no second
// probe, the other stopped answering, DIR not writable), 2 unsafe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int PROBE_JOIN_SECONDS = 120;
constexpr int PROBE_ROUNDS = 100;  // turns with the lock file, both probes together
constexpr int PROBE_RACES = 40;   // names raced for

// What one probe saw.
struct ProbeTally {
  int turns = 0;           // turns this probe had with the data file
  int staleTurns = 0;      // turns that did not find what the other left
  int failedTurns = 0;     // turns whose open, write or close of the data file failed
  int racesWon = 0;
  int racesDoubled = 0;    // names both probes created
  int racesLost = 0;       // names neither created
  bool denyAllTested = false;
  bool denyAllKeptOut = false;   // the other's "deny all" open was refused while held
  bool denyAllReleased = false;  // and granted after the close
  int64_t longestLockWaitMs = 0;
};

// Safe when nothing went wrong; the text names what did.
bool probeSafe(const ProbeTally& tally, std::string& findings);

// The whole probe on DIR, the report written to out; returns the exit status.
int runSharedProbe(const std::string& dir, std::FILE* out, int joinSeconds = PROBE_JOIN_SECONDS);
