// Whole sessions on the simulated PC: the caller's keys in, the screens and
// the files left behind checked afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/caller_info.h"
#include "poll/answer_files.h"
#include "poll/session.h"
#include "poll/user_day.h"
#include "recfile/recordfile.h"
#include "pc/files.h"
#include "terminal/serial.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/form_key.h"
#include "tests/support/pcboard_image.h"

namespace {

// The visible text of what a caller received: escape sequences left out.
std::string plain(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
      continue;
    }
    out += bytes[i];
  }
  return out;
}

class Session : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    writeFile("FORM1.QQQ", "#description:Lunch poll\r\n#intro\r\nAbout lunch.\r\n#question\r\nSoup?\r\n#count:2\r\n"
                           "#answers\r\n1) Yes\r\n2) No\r\n");
    writeFile("FORM2.QQQ", "#description:Colours\r\n#intro\r\nPick colours.\r\n#question\r\nRed or blue?\r\n"
                           "#count:2\r\n#answers\r\n1) Red\r\n2) Blue\r\n#question\r\nDark or light?\r\n#count:3\r\n"
                           "#answers\r\n1) Dark\r\n2) Light\r\n3) Both\r\n");
    settingsFile("#PerPoll:Y\r\n#Minutes:10\r\n#MaxDailyTimeCredit:30\r\n");
    writeFile("DOOR.SYS", janeDoeDoorSys(true));
  }

  // All the caller was shown, as text.
  std::string shown() { return plain(pc->callerBytes()); }

  void settingsFile(const std::string& text) { writeFile("tallykin.var", text); }

  // Runs the program as the BBS would start it, for a caller on the line
  // (the simulated line carries the bytes; the keys may come from either side).
  int run(const char* dropFile = "DOOR.SYS") {
    serialPort.portActive = 1;
    std::string program = "tallykin", drop = dropFile;
    char* argv[] = {program.data(), drop.data(), nullptr};
    return tallykinMain(2, argv);
  }

  // Keys of a caller who answers form `name` with `keys` and goes on.
  std::string answering(const char* name, const std::string& keys) {
    return std::string("A") + formKey(name) + "\r" + keys;
  }

  int16_t creditsOf(const char* userName) {
    IndexedRecordFile db("", "tallykin.dat");
    if (db.open() != 0) return -1;
    uint8_t key[USER_DAY_RECORD_SIZE] = {};
    std::strncpy(reinterpret_cast<char*>(key), userName, 25);
    uint8_t r[USER_DAY_RECORD_SIZE];
    int16_t credits = db.find(r, key, USER_DAY_KEY_SIZE) == 0 ? decodeUserDay(r).credits : -1;
    db.close();
    return credits;
  }

  std::string doorSysLine(int n) {
    std::string s = readFile("DOOR.SYS");
    size_t at = 0;
    for (int i = 1; i < n; ++i) at = s.find("\r\n", at) + 2;
    return s.substr(at, s.find("\r\n", at) - at);
  }

  std::string screenHistory;  // every local screen line ever shown
};

TEST_F(Session, typicalRequestEarnsTenMinutesThroughDoorSys) {
  settingsFile("#PerPoll:N\r\n#Minutes:10\r\n");
  pc->callerTypes("\r");  // past the title
  pc->callerTypes(answering("FORM2.QQQ", "12") + "X");
  EXPECT_EQ(run(), 0);

  std::string caller = plain(pc->callerBytes());
  EXPECT_NE(caller.find("Form " + std::string(1, formKey("FORM2.QQQ")) + ": Colours"), std::string::npos);
  EXPECT_NE(caller.find("Adding 10 minutes to your time..."), std::string::npos);
  EXPECT_NE(caller.find("Returning to system, Please wait...      \r\n"), std::string::npos);
  EXPECT_EQ(doorSysLine(42), "10");
  EXPECT_EQ(creditsOf("JANE DOE"), 10);
  std::string answers = readFile("FORM2.LCK");
  ASSERT_EQ(answers.size(), 70u);
  AnswerRecord r = decodeAnswerRecord(reinterpret_cast<const uint8_t*>(answers.data()));
  EXPECT_STREQ(r.userName, "JANE DOE");
  EXPECT_EQ(r.answers[0], 1);
  EXPECT_EQ(r.answers[1], 2);
  EXPECT_FALSE(fileExists("FORM2.SEM"));
  EXPECT_FALSE(fileExists("tallykin.lck"));
  EXPECT_FALSE(fileExists("DOOR.NEW"));
}

struct CreditCase {
  const char* name;
  const char* settings;
  int16_t earnedBefore;     // credits already in tallykin.dat for today
  std::vector<const char*> forms;
  int16_t granted;          // minutes added to line 42 (0: not announced)
  int16_t recordAfter;
};

TEST_F(Session, creditRules) {
  const CreditCase cases[] = {
      {"per poll", "#PerPoll:Y\r\n#Minutes:10\r\n#MaxDailyTimeCredit:30\r\n", 0, {"FORM1.QQQ", "FORM2.QQQ"}, 20, 20},
      {"once", "#PerPoll:N\r\n#Minutes:10\r\n#MaxDailyTimeCredit:30\r\n", 0, {"FORM1.QQQ", "FORM2.QQQ"}, 10, 10},
      {"capped", "#PerPoll:Y\r\n#Minutes:10\r\n#MaxDailyTimeCredit:30\r\n", 15, {"FORM1.QQQ", "FORM2.QQQ"}, 15, 30},
      {"lowered cap", "#PerPoll:Y\r\n#Minutes:10\r\n#MaxDailyTimeCredit:20\r\n", 30, {"FORM1.QQQ"}, 0, 30},
      {"no give time", "#GiveTime:N\r\n#Minutes:10\r\n", 0, {"FORM1.QQQ"}, 0, 0},
      {"negative minutes", "#Minutes:-10\r\n", 0, {"FORM1.QQQ"}, 0, 0},
      // 2 x 20000 would wrap to -25536 in 16 bits.
      {"sum held", "#PerPoll:Y\r\n#Minutes:20000\r\n#MaxDailyTimeCredit:40000\r\n", 0, {"FORM1.QQQ", "FORM2.QQQ"},
       32767, 32767},
      {"nothing answered", "#Minutes:10\r\n", 0, {}, 0, 0},
  };
  for (const CreditCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"FORM1.LCK", "FORM2.LCK", "tallykin.dat"}) dosDelete(f);
    settingsFile(c.settings);
    writeFile("DOOR.SYS", janeDoeDoorSys(true));
    if (c.earnedBefore) {
      UserDay d;
      d.load("JANE DOE");
      d.current.credits = c.earnedBefore;
      d.close();
    }
    resetDoorGlobals();
    pc = std::make_unique<SimPc>();
    std::string keys = "\r";
    for (const char* f : c.forms) keys += answering(f, std::string(f) == "FORM2.QQQ" ? "11" : "1");  // one key a question
    pc->typeKeys((keys + "X").c_str());
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(doorSysLine(42), std::to_string(c.granted));
    EXPECT_EQ(shown().find("Adding ") != std::string::npos, c.granted != 0);
    EXPECT_EQ(creditsOf("JANE DOE"), c.recordAfter);
  }
}

TEST_F(Session, door32CallersAreKnownByHandleAndPromisedNoCredit) {
  // Two users of one board gave the same real name at sign-up; only the
  // handles (line 7) tell them apart.
  auto door32 = [](const char* realName, const char* handle) {
    return std::string("0\r\n0\r\n38400\r\nENiGMA 1/2\r\n4\r\n") + realName + "\r\n" + handle +
           "\r\n30\r\n60\r\n1\r\n1\r\n";
  };
  struct Case {
    const char* settings;
    const char* handle;
    const char* keptAs;
    size_t answersAfter;  // bytes in FORM1.LCK
  };
  const Case cases[] = {
      {"#Minutes:10\r\n", "jane", "jane", 70},
      {"#Minutes:10\r\n", "jd2", "jd2", 140},              // a second caller of the same real name
      {"#UseRealNames:Y\r\n", "jd3", "Jane Doe", 210},
      {"#UseRealNames:Y\r\n", "jd4", "Jane Doe", 210},     // refused: that name answered today
      {"#Minutes:10\r\n", "", "Jane Doe", 210},            // no handle: the real name stands in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + c.handle);
    settingsFile(c.settings);
    writeFile("door32.sys", door32("Jane Doe", c.handle));
    resetDoorGlobals();
    pc = std::make_unique<SimPc>();
    pc->typeKeys((std::string("\r") + answering("FORM1.QQQ", "1") + "X").c_str());
    EXPECT_EQ(run("door32.sys"), 0);
    std::string answers = readFile("FORM1.LCK");
    ASSERT_EQ(answers.size(), c.answersAfter);
    EXPECT_STREQ(decodeAnswerRecord(reinterpret_cast<const uint8_t*>(answers.data()) + answers.size() - 70).userName,
                 c.answersAfter == 210 ? "Jane Doe" : c.keptAs);
    EXPECT_EQ(pc->localRow(23).find(c.keptAs), 10u) << pc->localRow(23);  // the status line names the caller
    EXPECT_EQ(shown().find("Maximum daily time credits"), std::string::npos);
    EXPECT_EQ(shown().find("Time credits earned today"), std::string::npos);
    EXPECT_EQ(shown().find("Adding "), std::string::npos);
    EXPECT_LE(creditsOf(c.keptAs), 0);
  }
}

TEST_F(Session, dailyCapHoldsAcrossTwoSessions) {
  pc->typeKeys((std::string("\r") + answering("FORM1.QQQ", "1") + answering("FORM2.QQQ", "11") + "X").c_str());
  run();
  EXPECT_EQ(doorSysLine(42), "20");
  writeFile("FORM3.QQQ", "#description:Third\r\n#intro\r\nx\r\n#question\r\nq\r\n#count:1\r\n#answers\r\n1) a\r\n");
  writeFile("FORM4.QQQ", "#description:Fourth\r\n#intro\r\nx\r\n#question\r\nq\r\n#count:1\r\n#answers\r\n1) a\r\n");
  resetDoorGlobals();
  pc = std::make_unique<SimPc>(DosDate{2026, 12, 22}, DosTime{18, 0, 0});
  pc->typeKeys((std::string("\r") + answering("FORM3.QQQ", "1") + answering("FORM4.QQQ", "1") + "X").c_str());
  run();
  EXPECT_EQ(doorSysLine(42), "30");  // 20 earlier, only 10 more today
  EXPECT_EQ(creditsOf("JANE DOE"), 30);
}

TEST_F(Session, sameDayIsRefusedAndTheNextDayEdits) {
  pc->typeKeys((std::string("\r") + answering("FORM1.QQQ", "2") + answering("FORM1.QQQ", "") + "X").c_str());
  run();
  EXPECT_NE(shown().find("Sorry, you may only enter/edit a poll once per day"), std::string::npos);
  EXPECT_EQ(doorSysLine(42), "10");

  for (bool timeForEdit : {false, true}) {
    SCOPED_TRACE(timeForEdit);
    settingsFile(std::string("#PerPoll:Y\r\n#Minutes:10\r\n") + (timeForEdit ? "#TimeForEdit:Y\r\n" : ""));
    writeFile("DOOR.SYS", janeDoeDoorSys(true));
    resetDoorGlobals();
    pc = std::make_unique<SimPc>(DosDate{2026, 12, timeForEdit ? uint8_t(24) : uint8_t(23)}, DosTime{9, 0, 0});
    pc->typeKeys((std::string("\r") + answering("FORM1.QQQ", "\r1") + "X").c_str());
    run();
    std::string screen = shown();
    EXPECT_NE(screen.find("Editing your previous answers..."), std::string::npos);
    EXPECT_EQ(doorSysLine(42), timeForEdit ? "10" : "0");
    EXPECT_EQ(readFile("FORM1.LCK").size(), 70u);  // rewritten in place
    AnswerRecord r = decodeAnswerRecord(reinterpret_cast<const uint8_t*>(readFile("FORM1.LCK").data()));
    EXPECT_EQ(r.answers[0], 1);
    EXPECT_EQ(r.date.day, timeForEdit ? 24 : 23);
  }
}

TEST_F(Session, allowEditOffRefusesTheNextDaysEdit) {
  settingsFile("#Minutes:10\r\n#AllowEdit:N\r\n");
  pc->typeKeys((std::string("\r") + answering("FORM1.QQQ", "2") + "X").c_str());
  run();
  resetDoorGlobals();
  pc = std::make_unique<SimPc>(DosDate{2026, 12, 23}, DosTime{9, 0, 0});
  pc->typeKeys((std::string("\r") + answering("FORM1.QQQ", "\r") + "X").c_str());
  run();
  EXPECT_NE(shown().find("Sorry, you may only answer a poll once!"), std::string::npos);
  EXPECT_EQ(shown().find("Editing your previous answers..."), std::string::npos);
}

// The disk fills while the caller answers: the answers cannot be stored, the
// caller is told so, and the poll earns nothing.
TEST_F(Session, answersThatCannotBeWrittenEarnNoCredit) {
  settingsFile("#PerPoll:N\r\n#Minutes:10\r\n");
  bool armed = false;
  pc->onIdle = [&](SimPc& p) {
    // At the answer prompt: the next writes are the lock's "X" and the record.
    if (!armed && p.localScreen().find("Your answer (Q = quit)") != std::string::npos) {
      armed = true;
      fileFaults.failWriteAt = 2;
    }
  };
  pc->typeKeys((std::string("\r") + answering("FORM1.QQQ", "1") + "\rX").c_str());
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(armed);
  std::string screen = shown();
  EXPECT_NE(screen.find("A Critical File Error Has Occured Involving The File [FORM1.LCK]!"), std::string::npos);
  EXPECT_EQ(screen.find("Adding "), std::string::npos);
  EXPECT_EQ(doorSysLine(42), "0");
  EXPECT_EQ(readFile("FORM1.LCK"), "");
  EXPECT_FALSE(fileExists("FORM1.SEM"));
}

// The disk fills before DOOR.SYS is rewritten: the minutes never reach the
// BBS, so they are not the caller's and the day's record does not count them.
TEST_F(Session, minutesThatDoNotReachDoorSysAreNotRecorded) {
  settingsFile("#PerPoll:N\r\n#Minutes:10\r\n");
  fileFaults.failFlushAt = 1;  // the new DOOR.SYS's flush, the session's only one
  pc->callerTypes("\r");
  pc->callerTypes(answering("FORM2.QQQ", "12") + "X");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fileFaults.failFlushAt, 0);  // it fell due
  EXPECT_EQ(shown().find("Adding "), std::string::npos);
  EXPECT_EQ(doorSysLine(42), "0");
  EXPECT_EQ(creditsOf("JANE DOE"), 0);
  EXPECT_FALSE(fileExists("DOOR.NEW"));
}

// The host says the line is gone after an answer was stored: the answer
// stays, no lock is taken any more, and so no minutes are given that the
// day's record could not count.
TEST_F(Session, afterAHangUpSignalTheAnswerStaysAndNoCreditIsGiven) {
  settingsFile("#PerPoll:N\r\n#Minutes:10\r\n");
  pc->callerTypes("\r");
  pc->callerTypes(answering("FORM2.QQQ", "12"));
  bool signalled = false;
  pc->onIdle = [&](SimPc& p) {
    if (!signalled && !p.keysLeft() && fileExists("FORM2.LCK") && readFile("FORM2.LCK").size() == 70) {
      signalled = true;
      p.signalHangUp();
    }
  };
  run();
  EXPECT_TRUE(signalled);
  EXPECT_EQ(readFile("FORM2.LCK").size(), 70u);
  EXPECT_EQ(doorSysLine(42), "0");
  EXPECT_EQ(creditsOf("JANE DOE"), -1);  // no lock taken for the day's record: none written
  EXPECT_FALSE(fileExists("FORM2.SEM"));
  EXPECT_FALSE(fileExists("tallykin.lck"));
}

TEST_F(Session, resultsShowCountsAndPercentages) {
  for (const char* who : {"A", "B", "C"}) {
    int16_t answers[MAX_KEPT_ANSWERS] = {};
    findAnswers("FORM1", who, answers);
    answers[0] = std::string(who) == "C" ? 2 : 1;
    saveAnswers("FORM1", who, answers);
  }
  pc->typeKeys((std::string("\rV") + formKey("FORM1.QQQ") + "\r\r\r\rX").c_str());
  run();
  std::string text = shown();
  EXPECT_NE(text.find("Total Responses: 3"), std::string::npos) << text;
  EXPECT_NE(text.find("  2  66 % 1) Yes"), std::string::npos);
  EXPECT_NE(text.find("  1  33 % 2) No"), std::string::npos);
  EXPECT_EQ(doorSysLine(42), "0");  // viewing earns nothing
}

TEST_F(Session, formLockHeldElsewhereEndsTheSessionWithoutCredit) {
  writeFile("FORM1.SEM", "X");
  pc->typeKeys((std::string("\r") + answering("FORM1.QQQ", "") + "\r").c_str());
  EXPECT_EQ(run(), 0);
  std::string screen = shown();
  EXPECT_NE(screen.find("A Critical File Error Has Occured Involving The File [FORM1.SEM]!"), std::string::npos);
  EXPECT_EQ(doorSysLine(42), "0");
  EXPECT_EQ(readFile("FORM1.SEM"), "X");
}

TEST_F(Session, timeLimitEndsAtTheMinuteBoundaryAcrossMidnight) {
  writeFile("DOOR.SYS", janeDoeDoorSys(true, "0", 2));
  pc = std::make_unique<SimPc>(DosDate{2026, 12, 31}, DosTime{23, 59, 10});
  pc->typeKeys("\r");  // then the menu waits
  EXPECT_EQ(run(), 0);
  DosTime t = dosGetTime();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 2);
  EXPECT_EQ(t.second, 0);
  EXPECT_NE(shown().find("Returning to system, time Expired!"), std::string::npos);
}

TEST_F(Session, pcboardSessionCreditsThroughItsSystemFile) {
  PcbImage p = PcbImage::localCaller("JANE", "JANE DOE", 4, 50, "23:30");
  p.text(PCB_COM_PORT, "0");
  writeFile("PCBOARD.SYS", p.bytes);
  settingsFile("#PerPoll:N\r\n#Minutes:10\r\n");
  pc->typeKeys((std::string("\r") + answering("FORM1.QQQ", "1") + "X").c_str());
  EXPECT_EQ(run("PCBOARD.SYS"), 0);
  PcbImage after{readFile("PCBOARD.SYS")};
  EXPECT_EQ(after.wordAt(PCB_CREDIT), 14);
  EXPECT_EQ(after.wordAt(PCB_MINUTES_LEFT), 50);
  EXPECT_EQ(creditsOf("JANE DOE "), 10);  // a PCBoard name keeps one blank after two words
}

TEST_F(Session, noArgumentAndBadDropFile) {
  char* none[] = {nullptr};
  EXPECT_EQ(tallykinMain(1, none), 0);
  EXPECT_EQ(run("CHAIN.TXT"), 3);
  EXPECT_EQ(run("nowhere/DOOR.SYS"), 1);
}

}  // namespace
