// tallykin-sysop locks: the lock files with their age; clearing removes only
// the locks older than asked, never a fresh one and never a data file.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <ctime>
#include <regex>

#include "tests/sysop/sysop_fixture.h"

namespace {

class Locks : public SysopFixture {
 protected:
  void age(const std::string& name, int seconds) {
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
    times[0].tv_usec = times[1].tv_usec = 0;
    ASSERT_EQ(utimes(name.c_str(), times), 0);
  }
  void SetUp() override {
    SysopFixture::SetUp();
    writeFile("FORM1.SEM", "X");   // left by a node that died two hours ago
    age("FORM1.SEM", 7200);
    writeFile("form2.sem", "X");   // held right now
    writeFile("tallykin.lck", "X");
    age("tallykin.lck", 3600);
    writeFile("FORM1.LCK", record("ANN", {2026, 1, 1}, {1}));  // answers, as old as the lock
    age("FORM1.LCK", 7200);
  }
};

TEST_F(Locks, listsEveryLockWithItsAgeAndWhatItGuards) {
  RunResult r = run({"locks"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Ages are read a moment after the fixture set them: a loaded machine may
  // take a few seconds to start the tool.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("FORM1\\.SEM +720[0-9] s old, guards FORM1\\.LCK\n"
                                                 "form2\\.sem +[0-9] s old, guards form2\\.LCK\n"
                                                 "tallykin\\.lck +360[0-9] s old, guards tallykin\\.dat\n")))
      << r.out;
  for (const char* name : {"FORM1.SEM", "form2.sem", "tallykin.lck", "FORM1.LCK"}) EXPECT_TRUE(fileExists(name)) << name;
}

TEST_F(Locks, aLockStampedAheadOfTheClockIsFresh) {
  age("form2.sem", -30);  // another node's clock runs half a minute ahead
  RunResult r = run({"locks", "--clear-older-than", "0"});
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nform2\\.sem +0 s old, guards form2\\.LCK: kept\n"))) << r.out;
  EXPECT_TRUE(fileExists("form2.sem"));
}

TEST_F(Locks, clearsOnlyTheLocksOlderThanAsked) {
  RunResult r = run({"locks", "--clear-older-than", "5000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex("FORM1\\.SEM .*: removed\n"
                                                 "form2\\.sem .*: kept\n"
                                                 "tallykin\\.lck .*: kept\n")))
      << r.out;
  EXPECT_FALSE(fileExists("FORM1.SEM"));
  EXPECT_TRUE(fileExists("form2.sem"));
  EXPECT_TRUE(fileExists("tallykin.lck"));
  EXPECT_EQ(readFile("FORM1.LCK"), record("ANN", {2026, 1, 1}, {1}));

  r = run({"locks", "--clear-older-than=600"});
  EXPECT_NE(r.out.find("tallykin.lck"), std::string::npos);
  EXPECT_FALSE(fileExists("tallykin.lck"));
  EXPECT_TRUE(fileExists("form2.sem"));
  EXPECT_TRUE(fileExists("FORM1.LCK"));
}

TEST_F(Locks, badArgumentsChangeNothing) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"locks", "--clear-older-than"}, {"locks", "--clear-older-than", "-5"},
           {"locks", "--clear-older-than", "10s"}, {"locks", "--clear-older-than="}, {"locks", "old"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("\nusage: "), std::string::npos) << args.back();
  }
  EXPECT_TRUE(fileExists("FORM1.SEM"));
}

}  // namespace
