// tallykin-sysop locks: the lock files with their age; clearing removes only
// the locks older than asked, never a fresh one and never a data file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <regex>

#include "pc/process.h"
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

// A child that has exited: a process id that no longer runs on this host.
int64_t endedProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST_F(Locks, aLockWhoseMakerIsGoneFromThisHostIsRemovedOthersNamedWithTheirMaker) {
  std::string dead = std::to_string(endedProcess());
  writeFile("FORM3.SEM", "X host=" + thisHostName() + " pid=" + dead + " time=1\n");
  writeFile("FORM4.SEM", "X host=other-machine pid=" + dead + " time=1\n");
  age("FORM4.SEM", 50);
  RunResult r = run({"locks"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nFORM3\\.SEM +[0-9] s old, guards FORM3\\.LCK, made by process " + dead +
                                                  " on [^ ]+: removed, its maker no longer runs\n")))
      << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nFORM4\\.SEM +5[0-9] s old, guards FORM4\\.LCK, made by process " + dead +
                                                  " on other-machine\n")))
      << r.out;
  EXPECT_FALSE(fileExists("FORM3.SEM"));
  EXPECT_TRUE(fileExists("FORM4.SEM"));
  EXPECT_TRUE(fileExists("FORM1.SEM"));  // no maker named: left to the sysop
}

// A report that cannot be written (a full disk) is a failure, status 3.
TEST_F(Locks, outputThatCannotBeWrittenIsAFailure) {
  writeFile("FORM5.QQQ", "#intro\r\nHi\r\n#question\r\nWhy?\r\n#count:1\r\n#answers\r\n1) So\r\n");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"locks"}, {"check"}, {"results", "FORM5"}, {"--help"}}) {
    pid_t pid = fork();
    if (pid == 0) {
      int full = open("/dev/full", O_WRONLY);
      int null = open("/dev/null", O_WRONLY);
      dup2(full, 1);
      dup2(null, 2);
      std::vector<char*> argv{const_cast<char*>(TALLYKIN_SYSOP_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << args[0] << " status " << status;
  }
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
