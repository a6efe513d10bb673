// tallykin-sysop log: the door's log printed whole or from a day on, the log
// that #LogFile names, and check's warning about a log grown too big.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/sysop/sysop_fixture.h"

namespace {

// Runs the tool's log command over a small log written to the scratch folder, and check over the
// same log made large. Settings in tallykin.var decide which log is read, so the first test
// rewrites that file between runs.
class LogView : public SysopFixture {};

// Three days in time order, so a cut at the middle day leaves exactly the last two lines.
const char LOG[] =
    "2026-12-24 22:10:00 node 1 start caller=\"ANN\" drop=DOOR.SYS line=\"COM1\" speed=\"2400\"\n"
    "2026-12-24 22:15:00 node 1 exit status=0\n"
    "2026-12-25 09:00:00 node 2 start caller=\"BOB\" drop=DOOR.SYS line=\"COM2\" speed=\"2400\"\n"
    "2026-12-26 07:00:00 node 2 lock-busy file=FORM1.SEM age=3600s\n";

TEST_F(LogView, printsTheLogWholeOrFromADay) {
  writeFile("tallykin.log", LOG);
  RunResult all = run({"log"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, LOG);
  RunResult since = run({"log", "--since", "2026-12-25"});
  // The day asked for is itself included: the expected text runs from the first line of the 25th
  // to the end.
  EXPECT_EQ(since.out, std::string(LOG).substr(std::string(LOG).find("2026-12-25")));
  EXPECT_EQ(run({"log", "--since=2027-01-01"}).out, "");

  writeFile("tallykin.var", "#LogFile:nodes.log\r\n");
  RunResult missing = run({"log"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no log nodes.log here"), std::string::npos) << missing.err;
  // A log switched off counts as a missing one, status 1, while a date that cannot be read is a
  // wrong argument, status 2.
  writeFile("tallykin.var", "#LogFile:off\r\n");
  EXPECT_EQ(run({"log"}).status, 1);
  EXPECT_EQ(run({"log", "--since", "yesterday"}).status, 2);
}

TEST_F(LogView, checkWarnsAboutABigLogWithTheLogrotateLine) {
  // Check reports an error for a folder without forms, settings or data files, so a settings file
  // is needed for the clean run below.
  writeFile("tallykin.var", "#Minutes:10\r\n");
  writeFile("tallykin.log", LOG);
  EXPECT_EQ(run({"check"}).status, 0);
  // Lengthens the file to 11534336 bytes without writing them out, enough to pass the 10 MiB
  // limit.
  std::filesystem::resize_file("tallykin.log", 11 * 1024 * 1024);
  RunResult r = run({"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "tallykin.log: warning: the log has grown to 11 MiB, past 10 MiB; have logrotate rotate it with this "
                   "line in /etc/logrotate.d/tallykin: " +
                       scratch + "/tallykin.log { monthly compress missingok notifempty }\n"
                   "check: 0 errors, 1 warning\n");
}

}  // namespace
