// The shared-folder probe: two copies on one local folder meet, run every
// trial and call the folder safe, leaving none of their files; the verdict
// names each fault the trials can find.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sysop/shared_probe.h"
#include "tests/support/door_fixture.h"

namespace {

class SharedProbe : public DoorFixture {};

TEST_F(SharedProbe, twoProbesOnALocalFolderCallItSafeAndCleanUp) {
  // The inner quotes keep the shell from splitting a program path that has spaces in it. The
  // string ends in the redirection sign so that each side can add its own output file.
  std::string probe = std::string("'") + TALLYKIN_SYSOP_BINARY + "' check --shared . >";
  // Both probes have to run at the same time to meet, so each goes into a background subshell. A
  // plain wait returns 0 whatever they returned, which is why each side saves its exit status in a
  // file of its own.
  std::string command = "(" + probe + " a.out; echo $? > a.rc) & (" + probe + " b.out; echo $? > b.rc) & wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* side : {"a", "b"}) {
    std::string out = readFile(std::string(side) + ".out");
    EXPECT_EQ(readFile(std::string(side) + ".rc"), "0\n") << out;
    EXPECT_NE(out.find("0 won by both, 0 by neither"), std::string::npos) << out;
    EXPECT_NE(out.find("0 found an older state"), std::string::npos) << out;
    EXPECT_NE(out.find("\nsafe:"), std::string::npos) << out;
  }
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_NE(entry.path().filename().string().rfind("tallykin-probe.", 0), 0u) << entry.path();
}

TEST_F(SharedProbe, aProbeAloneGivesUpWithoutAVerdict) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runSharedProbe(".", stdout, 1), 1);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("no second probe joined"), std::string::npos) << out;
}

TEST_F(SharedProbe, eachFaultMakesTheFolderUnsafe) {
  // The unspoiled tally has to pass first; otherwise the rows below could fail for some reason
  // other than the one fault they bring in.
  ProbeTally clean;
  clean.turns = 50;
  clean.racesWon = 20;
  clean.denyAllTested = clean.denyAllKeptOut = clean.denyAllReleased = true;
  clean.longestLockWaitMs = 20;
  std::string findings;
  EXPECT_TRUE(probeSafe(clean, findings)) << findings;
  struct Case {
    void (*spoil)(ProbeTally&);
    const char* named;
  } cases[] = {
      {[](ProbeTally& t) { t.racesDoubled = 1; }, "both created one file"},
      {[](ProbeTally& t) { t.racesLost = 2; }, "nobody had"},
      {[](ProbeTally& t) { t.denyAllKeptOut = false; }, "not seen by the other machine"},
      {[](ProbeTally& t) { t.denyAllReleased = false; }, "stays in the other machine's way"},
      {[](ProbeTally& t) { t.staleTurns = 1; }, "before the other's last change"},
      {[](ProbeTally& t) { t.failedTurns = 1; }, "could not be opened, written or closed"},
      {[](ProbeTally& t) { t.longestLockWaitMs = 990; }, "blocked the other machine for 990 ms"},
  };
  for (const Case& c : cases) {
    // Each row starts from a fresh copy of the good tally, so exactly one field is wrong at a time
    // and the finding can be tied to it. For the lock wait, 20 ms passes and 990 ms does not.
    ProbeTally t = clean;
    c.spoil(t);
    EXPECT_FALSE(probeSafe(t, findings)) << c.named;
    EXPECT_NE(findings.find(c.named), std::string::npos) << findings;
  }
}

}  // namespace
