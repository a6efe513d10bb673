// tallykin-sysop check: tables of faulty settings files and forms, each
// finding named with its file and line; damaged data files (a torn answer
// file, records no caller can have written, a damaged tallykin.dat); the
// exit statuses; and a check that leaves every file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "poll/user_day.h"
#include "recfile/recordfile.h"
#include "tests/sysop/sysop_fixture.h"

namespace {

// Puts crafted files into a scratch folder, runs the tool's check command there as a separate
// process, and compares what it prints and its exit status with what the damage should give. The
// table tests put one file at a time through expectCase, which works out the closing summary line
// from the expected findings. The other tests overwrite bytes in binary files, cut files short,
// age lock files or stop the tool by signal, and several also look for leftover locks or changed
// bytes. Throughout, a run without findings ends with status 0, one with warnings only with 1, and
// one with an error or wrong arguments with 2.
class Check : public SysopFixture {
 protected:
  RunResult check() { return run({"check"}); }
};

// One row of a table test. The findings must be whole lines, each with its newline and in the
// order printed, because expectCase appends the summary straight after them and compares the full
// output. The status is given by hand rather than worked out, so it checks the tool independently
// of the counts.
struct Case {
  const char* what;
  std::string file;
  std::string findings;  // every line before the summary
  int status;
};

// Only a count of exactly 1 takes the singular, so summary(0, 1) gives "check: 0 errors, 1
// warning" and a newline.
std::string summary(int errors, int warnings) {
  return "check: " + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings) +
         (warnings == 1 ? " warning\n" : " warnings\n");
}

// Steps past each match by the length of the word, so matches do not overlap. The word must not be
// empty: find would then succeed at the same place again and again.
int countOf(const std::string& text, const char* word) {
  int n = 0;
  for (size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += std::strlen(word)) ++n;
  return n;
}

// Counts the markers with their colons and spaces, so a finding that merely mentions an error in
// its text adds nothing. A row with two ": warning: " lines, for instance, expects "check: 0
// errors, 2 warnings" at the end. These are EXPECTs, so a failing row is reported by its name and
// the rows after it still run.
void expectCase(const Case& c, const RunResult& r) {
  int errors = countOf(c.findings, ": error: "), warnings = countOf(c.findings, ": warning: ");
  EXPECT_EQ(r.out, c.findings + summary(errors, warnings)) << c.what;
  EXPECT_EQ(r.status, c.status) << c.what;
}

TEST_F(Check, settingsFindingsNameTheirLines) {
  const std::string longValue(25, '7');
  const Case cases[] = {
      {"misspelt key", "#Minutes:5\r\n#ColourIntro:12\r\n",
       "tallykin.var:2: warning: unknown key #ColourIntro (did you mean #ColorIntro?); the door ignores it\n", 1},
      {"colour out of range", "#ColorIntro:16\r\n",
       "tallykin.var:1: warning: #ColorIntro \"16\" is not a colour 1..15; the door keeps 12\n", 1},
      {"flag neither Y nor N", "#GiveTime:1\r\n#PerPoll: Y\r\n#AllowEdit:no\r\n",
       "tallykin.var:1: warning: #GiveTime \"1\" is neither Y nor N; the door leaves it on\n"
       "tallykin.var:2: warning: #PerPoll \" Y\" is neither Y nor N; the door leaves it off\n", 1},
      {"number out of range, in a block past a comment", "#Minutes\r\n// a note\r\n99999\r\n",
       "tallykin.var:3: warning: #Minutes \"99999\" is out of 0..32767; the door takes 32767\n", 1},
      {"no number", "#MaxDailyTimeCredit:ten\r\n",
       "tallykin.var:1: warning: #MaxDailyTimeCredit \"ten\" is no number; the door takes 0\n", 1},
      {"second key", "#Minutes:10\r\n#minutes:20\r\n",
       "tallykin.var:2: warning: #minutes again; the door reads only the one on line 1\n", 1},
      {"value cut", "#ColorAnswer:" + longValue + "\r\n",
       "tallykin.var:1: warning: #ColorAnswer value is cut to 19 characters: \"" + longValue.substr(0, 19) + "\"\n"
       "tallykin.var:1: warning: #ColorAnswer \"" + longValue.substr(0, 19) + "\" is not a colour 1..15; the door keeps 15\n", 1},
      {"empty value", "#ColorSelect:\r\n",
       "tallykin.var:1: warning: #ColorSelect has no value; the door keeps 13\n", 1},
      {"no key at all", "// only a comment\r\n# a heading\r\n",
       "tallykin.var:2: warning: \"#\" without a key name; the door ignores the line\n"
       "tallykin.var: warning: holds none of the settings keys; the door uses its built-in settings\n", 1},
      {"clean", "#ColorIntro: 9\r\n#GiveTime:N\r\n#Minutes:15 minutes\r\n#LogFile:/var/log/tallykin.log\r\n", "", 0},
  };
  // Each row writes the same file name over the row before, so a finding can come only from the
  // row at hand.
  for (const Case& c : cases) {
    writeFile("tallykin.var", c.file);
    expectCase(c, check());
  }
}

const std::string GOOD_QUESTION = "#question\r\nWhy?\r\n#count:2\r\n#answers\r\n1) This\r\n2) That\r\n";

// Gives as many answer lines as the #count beside it, so the row with 12 choices draws only the
// warning about keys 1 to 9 and not one about a mismatch.
std::string numberedAnswers(int n) {
  std::string lines;
  for (int i = 1; i <= n; ++i) lines += std::to_string(i) + ") choice\r\n";
  return lines;
}

// Each row breaks one rule in an otherwise sound form, and the exact comparison also proves that
// nothing else is reported. A form without tallykin.var beside it draws no finding for that.
TEST_F(Check, formFindingsNameTheirLines) {
  // Two lines of intro and nine questions of six lines make 56 lines, which puts the tenth
  // question on the next one.
  std::string tenQuestions = "#intro\r\nHi\r\n";
  for (int i = 0; i < 10; ++i) tenQuestions += GOOD_QUESTION;  // question 10 starts on line 57
  const Case cases[] = {
      {"no intro", GOOD_QUESTION,
       "FORM1.QQQ: error: no #intro; the door then finds no question, so callers are asked nothing\n", 2},
      {"misspelt key", "#intro\r\nHi\r\n#qestion\r\nLost?\r\n" + GOOD_QUESTION,
       "FORM1.QQQ:3: warning: unknown key #qestion (did you mean #question?); the door ignores it\n", 1},
      {"no choices", "#intro\r\nHi\r\n#question\r\nWhy?\r\n#count:none\r\n#answers\r\n",
       "FORM1.QQQ:5: warning: question 1 has no choices (#count gives 0)\n", 1},
      {"more than nine choices", "#intro\r\nHi\r\n#question\r\nWhy?\r\n#count:12\r\n#answers\r\n" + numberedAnswers(12),
       "FORM1.QQQ:5: warning: question 1: #count is 12, but a caller answers with one key, 1 to 9\n", 1},
      {"fewer answer lines than the count", "#intro\r\nHi\r\n#question\r\nWhy?\r\n#count:3\r\n#answers\r\n1) a\r\n2) b\r\n",
       "FORM1.QQQ:6: warning: question 1: #count is 3 but #answers has 2 lines; a caller may choose one that is "
       "shown nowhere\n", 1},
      {"more answer lines than the count", "#intro\r\nHi\r\n#question\r\nWhy?\r\n#count:1\r\n#answers\r\n1) a\r\n2) b\r\n",
       "FORM1.QQQ:8: warning: question 1: #answers has 2 lines but #count is 1; lines past 1 cannot be chosen nor "
       "tallied\n", 1},
      {"a question without its count", "#intro\r\nHi\r\n#question\r\nFirst?\r\n" + GOOD_QUESTION,
       "FORM1.QQQ:3: warning: question 1 has no #count of its own; the door takes the one on line 7 and passes over "
       "the questions between\n", 1},
      {"a question before the intro", GOOD_QUESTION + "#intro\r\nHi\r\n" + GOOD_QUESTION,
       "FORM1.QQQ:1: warning: #question before #intro (line 7) is never asked\n", 1},
      {"questions past the ninth", tenQuestions,
       "FORM1.QQQ:57: warning: questions from question 10 on are asked, but only nine answers are kept\n", 1},
      {"no question", "#intro\r\nHi\r\n",
       "FORM1.QQQ: warning: no #question; answering it asks nothing and counts as done\n", 1},
      {"unreadable closing date", "#Closes:someday\r\n#intro\r\nHi\r\n" + GOOD_QUESTION,
       "FORM1.QQQ:1: warning: #Closes names no date the door can read; the form is closed at once\n", 1},
      {"unknown results rule", "#intro\r\nHi\r\n#Results:voter\r\n" + GOOD_QUESTION,
       "FORM1.QQQ:3: warning: #Results names no rule (always, voters, closed, never); results are hidden\n", 1},
      {"results once closed, but no date", "#Results:closed\r\n#intro\r\nHi\r\n" + GOOD_QUESTION,
       "FORM1.QQQ:1: warning: #Results:closed without a #Closes date; callers never see the results\n", 1},
      {"UTF-8 text without #Charset", "#intro\r\nAu caf\xC3\xA9 ce soir\r\n" + GOOD_QUESTION,
       "FORM1.QQQ:2: warning: the form looks like UTF-8 text, but the door sends forms as PC characters: "
       "\"caf\u00e9\" reaches callers as \"caf\u251c\u2310\"; add the line #Charset:UTF-8 to the form, or convert it "
       "with iconv -f UTF-8 -t CP437\n", 1},
      {"UTF-8 form with a character the PC lacks", "#Charset:UTF-8\r\n#intro\r\nFive \xE2\x82\xAC\r\n" + GOOD_QUESTION,
       "FORM1.QQQ:3: warning: the character U+20AC has no PC form; callers see ? in its place\n", 1},
      {"unknown character set", "#Charset:latin1\r\n#intro\r\nHi\r\n" + GOOD_QUESTION,
       "FORM1.QQQ:1: warning: #Charset:latin1 is no character set the door knows (UTF-8); the form is read as PC "
       "characters\n", 1},
      {"clean UTF-8 form", "#charset: utf8\r\n#intro\r\nCaf\xC3\xA9\r\n" + GOOD_QUESTION, "", 0},
      {"clean PC form", "#intro\r\nCaf\x82 \xC9t\x82\r\n" + GOOD_QUESTION, "", 0},
      {"clean, with comments and a description anywhere",
       "#intro\r\nHi\r\n// note\r\n" + GOOD_QUESTION + "#description:Fine\r\n", "", 0},
  };
  for (const Case& c : cases) {
    // The name stays the same so that the expected findings can all start with FORM1.QQQ.
    writeFile("FORM1.QQQ", c.file);
    expectCase(c, check());
  }
}

// Two reasons for a form to be passed over: its name is too long, or nine others come before it.
TEST_F(Check, formsTheListPassesOver) {
  const std::string form = "#intro\r\nHi\r\n" + GOOD_QUESTION;
  // Ten valid names, one more than the list takes, so j.qqq is the one left out.
  for (char c = 'a'; c <= 'j'; ++c) writeFile(std::string(1, c) + ".qqq", form);
  // The part before the dot is exactly 19 characters and the whole name 23, so the warning shows
  // that the extension counts towards the limit. The name sorts before a.qqq, yet a to i are all
  // listed: a form passed over for its name uses up none of the nine places.
  writeFile("a-name-far-too-long.qqq", form);
  RunResult r = check();
  EXPECT_EQ(r.out,
            "a-name-far-too-long.qqq: warning: the name is longer than 19 characters; the door passes the form over\n"
            "j.qqq: warning: not listed: the door lists nine forms by name, a.qqq, b.qqq, c.qqq, d.qqq, e.qqq, f.qqq, "
            "g.qqq, h.qqq, i.qqq\n" + summary(0, 2));
  EXPECT_EQ(r.status, 1);
}

// Each record but the first has one fault, and the findings number the records from 1. An answer
// of 3 where the form has 2 choices is a warning, as a key can still give it; 12 is an error,
// since no single key does. DI's eleventh value lies past the nine slots kept, while the zeros
// before it draw no finding. The last 30 bytes are less than a record and are reported as record
// 6, after the 5 whole ones. That makes four errors and one warning, so status 2.
TEST_F(Check, answerFilesTornOrHoldingAnswersNoCallerGave) {
  writeFile("FORM1.QQQ", "#intro\r\nHi\r\n" + GOOD_QUESTION);
  writeFile("FORM1.LCK", record("ANN", {2026, 1, 2}, {1}) + record("BOB", {2026, 1, 2}, {3}) +
                             record("CY", {2026, 1, 2}, {12}) + record("DI", {2026, 1, 2}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}) +
                             record("", {2026, 1, 2}, {1}) + std::string(30, 'x'));
  RunResult r = check();
  EXPECT_EQ(r.out,
            "FORM1.LCK:record 2: warning: BOB: the answer to question 1 is 3 of 2 choices\n"
            "FORM1.LCK:record 3: error: CY: the answer to question 1 is 12, no key gives it\n"
            "FORM1.LCK:record 4: error: DI: answer slot 11 holds 4; the door keeps nine\n"
            "FORM1.LCK:record 5: error: : no caller name\n"
            "FORM1.LCK:record 6: error: torn: the file ends 30 bytes into a record; the door counts the 5 whole ones "
            "and writes its next record over the piece\n" + summary(4, 1));
  EXPECT_EQ(r.status, 2);
}

// The finding stands at the later record and points back to the first. BOB's record between them
// shows that the two need not be neighbours. A double record alone is a warning, so the status
// stays 1.
TEST_F(Check, aCallerWithTwoRecordsIsNamed) {
  writeFile("FORM1.QQQ", "#intro\r\nHi\r\n" + GOOD_QUESTION);
  writeFile("FORM1.LCK", record("ANN", {2026, 1, 2}, {1}) + record("BOB", {2026, 1, 2}, {2}) +
                             record("ANN", {2026, 2, 2}, {2}));
  RunResult r = check();
  EXPECT_EQ(r.out,
            "FORM1.LCK:record 3: warning: ANN has a second record (the first is record 1); results count the latest "
            "only\n" + summary(0, 1));
  EXPECT_EQ(r.status, 1);
}

// tallykin.dat with three callers, as the door makes it.
void makeUserDays() {
  IndexedRecordFile db("", "tallykin.dat");
  // A failed ASSERT leaves only this helper, not the test that called it, though the test is still
  // marked as failed.
  ASSERT_EQ(db.createIndexed(USER_DAY_RECORD_SIZE, USER_DAY_KEY_SIZE, 0, 0, 0), 0);
  for (const char* name : {"ANN", "BOB", "CY"}) {
    // Zeroed first, so the fields not set below have known values when the record is encoded.
    UserDayRecord r{};
    std::strcpy(r.userName, name);
    r.date = {2026, 3, 4};
    r.credits = 10;
    uint8_t bytes[USER_DAY_RECORD_SIZE];
    encodeUserDay(r, bytes);
    ASSERT_GE(db.addRecord(bytes), 0);
  }
  // Closed before the tool, a process of its own, opens the file.
  db.close();
}

// Overwrites part of a sound file with FF bytes, once at the very start and once in the block at
// offset 512, and expects a different finding for each. Only the beginning of the output is
// compared, so the rest of the line and the summary may vary.
TEST_F(Check, damagedUserDayFileIsFoundByTheLibrarysOwnChecks) {
  struct Damage {
    const char* what;
    size_t at;
    std::string bytes;
    std::string finding;
  } damages[] = {
      {"header", 0, std::string(16, '\xFF'), "tallykin.dat: error: the record-file library refuses it"},
      {"index block", 512, std::string(64, '\xFF'), "tallykin.dat:record 1: error: the walk stops: DB-Index File Corrupted"},
  };
  for (const Damage& d : damages) {
    // Starts from a new file, so the damage of the row before is not carried over.
    std::filesystem::remove("tallykin.dat");
    makeUserDays();
    // Proves that the file is accepted while whole, so the status 2 further down is due to the
    // bytes replaced.
    ASSERT_EQ(check().status, 0) << d.what << " before the damage";
    std::string file = readFile("tallykin.dat");
    // Keeps the replacement inside the file. Past its end, replace would make the file longer,
    // which is another kind of damage.
    ASSERT_GE(file.size(), d.at + d.bytes.size());
    file.replace(d.at, d.bytes.size(), d.bytes);
    writeFile("tallykin.dat", file);
    RunResult r = check();
    EXPECT_EQ(r.status, 2) << d.what;
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the finding.
    EXPECT_EQ(r.out.rfind(d.finding, 0), 0u) << d.what << ": " << r.out;
    // The lock must be given back even when the check breaks off at damaged data.
    EXPECT_FALSE(fileExists("tallykin.lck")) << d.what;
  }
}

// Uses files that each give check a reason to report something or to open a database, as these are
// where a repair or a leftover file might slip in.
TEST_F(Check, changesNothing) {
  writeFile("tallykin.var", "#ColorIntro:16\r\n");
  writeFile("FORM1.QQQ", "#intro\r\nHi\r\n" + GOOD_QUESTION);
  writeFile("FORM1.LCK", record("ANN", {2026, 1, 2}, {1}) + "torn");
  makeUserDays();
  // Maps each file name to its full contents, so a file added, removed, resized or altered makes
  // two snapshots differ. Names starting with a dot are left out, and file times are not compared.
  auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch))
      if (entry.path().filename().string()[0] != '.') files[entry.path().filename().string()] = readFile(entry.path().string());
    return files;
  };
  auto before = snapshot();
  // The four loose bytes at the end of FORM1.LCK are an error, hence 2.
  EXPECT_EQ(check().status, 2);
  EXPECT_EQ(snapshot(), before);
  // A tallykin.dat shorter than its header block, and one with a journal a
  // killed node left: read as they are, neither padded nor played back.
  std::string whole = readFile("tallykin.dat");
  // Taken anew for each length, since the test itself has just rewritten the file. A tool that
  // filled the header block up to its full size would show here as a longer tallykin.dat.
  for (size_t length : {31, 100, 511}) {
    writeFile("tallykin.dat", whole.substr(0, length));
    before = snapshot();
    EXPECT_EQ(check().status, 2) << length;
    EXPECT_EQ(snapshot(), before) << length;
  }
  writeFile("tallykin.dat", whole);
  // Playing the journal back would change tallykin.dat or remove the journal, and either would
  // show in the snapshot.
  writeFile("tallykin.dat.jnl", "RFJRNL01" + std::string(600, '\x01'));
  before = snapshot();
  RunResult r = check();
  EXPECT_NE(r.out.find("tallykin.dat.jnl: warning: holds a change a stopped node left unfinished"), std::string::npos) << r.out;
  EXPECT_EQ(snapshot(), before);
}

// tallykin.dat whose root's closing child leads back to its first child: the
// walk comes round again and again, as a file a caching network file system
// mixed up did. The check stops at the header's count.
TEST_F(Check, aLoopingIndexIsDamageNotAnEndlessWalk) {
  IndexedRecordFile db("", "tallykin.dat");
  ASSERT_EQ(db.createIndexed(USER_DAY_RECORD_SIZE, USER_DAY_KEY_SIZE, 0, 0, 0), 0);
  // Enough callers for the index to need more than one block; the ASSERT on the root's count below
  // guards this.
  for (int i = 0; i < 40; ++i) {
    UserDayRecord r{};
    std::snprintf(r.userName, sizeof r.userName, "CALLER %02d", i);
    r.date = {2026, 3, 4};
    uint8_t bytes[USER_DAY_RECORD_SIZE];
    encodeUserDay(r, bytes);
    ASSERT_GE(db.addRecord(bytes), 0);
  }
  // Read while the file is open, as the places to patch are worked out from these once it is
  // closed.
  uint32_t root = db.handle->info.rootBlock;
  uint16_t blockSize = db.handle->info.blockSize, entrySize = db.handle->info.entrySize;
  db.close();
  std::string file = readFile("tallykin.dat");
  // Blocks are numbered from the start of the file: with blocks of 512 bytes, root 3 would begin
  // at byte 1536.
  size_t at = static_cast<size_t>(root) * blockSize;
  // The count is two bytes, low byte first, so 05 01 means 261. The casts are needed because a
  // plain char may be signed, and a byte of 80 hex or more would then spoil the sum.
  uint16_t count = static_cast<uint8_t>(file[at + 3]) | static_cast<uint8_t>(file[at + 4]) << 8;
  ASSERT_GT(count, 0) << "a tree of one block";
  // Entries start 5 bytes into the block and the closing child follows the last one. With 4
  // entries of 30 bytes it would be at 5 + 120 = 125 bytes into the block.
  size_t closing = at + 5 + static_cast<size_t>(count) * entrySize;
  // Both bytes of the child's block number have to be copied, or the link would lead to some other
  // block instead of back to the first child.
  file[closing] = file[at + 5];  // the first entry's child
  file[closing + 1] = file[at + 6];
  writeFile("tallykin.dat", file);
  RunResult r = check();
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("the header counts (it loops back or is damaged); the walk stops here"), std::string::npos)
      << r.out.substr(0, 2000);
  // A walk that printed findings on every round would soon pass this size, so the limit catches a
  // check that stops late as well as one that says too much.
  EXPECT_LT(r.out.size(), 10000u);
  EXPECT_FALSE(fileExists("tallykin.lck"));
  EXPECT_EQ(readFile("tallykin.dat"), file);
}

// Ctrl-C or SIGTERM while the check holds a form's lock: the lock goes too.
TEST_F(Check, aCheckStoppedBySignalLeavesNoLock) {
  writeFile("FORM1.QQQ", "#intro\r\nHi\r\n" + GOOD_QUESTION);
  std::string one = record("ANN", {2026, 1, 2}, {1}), records;
  for (int i = 0; i < 200000; ++i) records += one;  // long enough a hold to be caught in
  writeFile("FORM1.LCK", records);
  // The second round relies on the first: were FORM1.SEM still there, the wait below would end at
  // once on the old lock instead of the new one.
  for (int sig : {SIGINT, SIGTERM}) {
    pid_t pid = start({"check"});
    bool seen = false;
    // Looks every half millisecond, for ten seconds or a little more in all, and stops at the
    // first sight of the lock. The signal has to arrive while the lock is held, or the test would
    // prove nothing.
    for (int i = 0; i < 20000 && !(seen = fileExists("FORM1.SEM")); ++i) usleep(500);
    ASSERT_TRUE(seen) << "the check never took the lock";
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The tool must end by the signal itself, not by an ordinary exit after tidying up, so that
    // whoever started it can tell it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_FALSE(fileExists("FORM1.SEM")) << sig;
  }
}

// Wrong arguments give status 2 with the reason on the error stream, followed directly by the
// usage text.
TEST_F(Check, takesNoArgumentsButSharedWithItsFolder) {
  RunResult r = run({"check", "extra"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("tallykin-sysop: check takes no arguments but --shared DIR\nusage: ", 0), 0u) << r.err;
  r = run({"check", "--shared"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("tallykin-sysop: --shared needs one folder\nusage: ", 0), 0u) << r.err;
}

// The folders a sysop points check at by mistake or by design: one with no
// door files at all is an error, not a clean folder; the shipped demo is
// clean; a lock file left behind is named with its age.
TEST_F(Check, emptyFolderDemoAndLeftLocks) {
  RunResult empty = check();
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.out.rfind(".: error: no forms (*.qqq), no tallykin.var and no data files here", 0), 0u) << empty.out;

  // The demo is checked as a copy in the scratch folder, so the source tree is not touched.
  // Comparing with summary(0, 0) below demands that not even a warning is printed.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TALLYKIN_SOURCE_DIR) + "/demo"))
    std::filesystem::copy(entry.path(), scratch + "/" + entry.path().filename().string());
  RunResult demo = check();
  EXPECT_EQ(demo.status, 0);
  EXPECT_EQ(demo.out, summary(0, 0));

  writeFile("quick.SEM", "X");
  // Sets both the access and the modification time back by 7200 seconds, the two hours named in
  // the findings.
  struct timeval times[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
  ASSERT_EQ(utimes("quick.SEM", times), 0);
  writeFile("survey.SEM", "X host=othermachine pid=77 time=1\n");  // another machine sharing the folder
  ASSERT_EQ(utimes("survey.SEM", times), 0);
  writeFile("tallykin.lck", "X");  // taken just now: a node is at work
  RunResult locked = check();
  // Stops before the last digit, so an age of 7200 to 7209 seconds passes and a slow start of the
  // tool does not fail the test.
  EXPECT_NE(locked.out.find("survey.SEM: warning: lock file 2 h old (720"), std::string::npos) << locked.out;
  EXPECT_NE(locked.out.find(" s; made by process 77 on othermachine): "), std::string::npos) << locked.out;
  EXPECT_EQ(locked.out.rfind("quick.SEM: warning: lock file 2 h old (720", 0), 0u) << locked.out;
  EXPECT_NE(locked.out.find("every caller who needs quick.LCK meets the critical file error"), std::string::npos);
  // A lock a few seconds old belongs to normal work and must not be reported.
  EXPECT_EQ(locked.out.find("tallykin.lck: warning"), std::string::npos) << locked.out;
  std::filesystem::remove("tallykin.lck");
}

}  // namespace
