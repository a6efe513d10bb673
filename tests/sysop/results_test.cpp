// tallykin-sysop results: a directory with known answer files in every
// format (text and csv whole, json parsed back, html for its numbers and for
// standing alone), waiting for a form's lock held by another node, and the
// command line's errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/sysop/sysop_fixture.h"

namespace {

// Question 2 has two lines and a third answer line its count leaves out; the
// description holds a PC-character-set e acute (82h).
const char FORM1[] =
    "#description:Lunch caf\x82\r\n#intro\r\nAbout lunch.\r\n"
    "#question\r\nSoup today?\r\n#count:3\r\n#answers\r\n1) Yes\r\n2) No\r\n3) Maybe, later\r\n"
    "#question\r\nBread or\r\nrolls?\r\n#count:2\r\n#answers\r\n1) White\r\n2) \"Brown\"\r\n3) Never shown\r\n";
// With no description the title falls back to the file name. No answer file is written for this
// form in SetUp, so it also covers zero callers, where each percentage must come out as 0.
const char FORM2[] = "#question\r\nWhy?\r\n#count:1\r\n#answers\r\n1) Because\r\n";

class Results : public SysopFixture {
 protected:
  // Question 1 gets the answers 1, 1 and 2, so Yes has two callers and No has one. Question 2 gets
  // 2, 1 and CY's 0, which counts for neither choice, yet the percentage is still taken of all
  // three callers: 1 of 3 is 33, where 1 of 2 would be 50. CY's third answer has no question to
  // belong to. Dates are year, day, month, so BOB's {2026, 20, 1} is 2026-01-20, the first answer,
  // and ANN's 2026-03-05 is the last.
  void SetUp() override {
    SysopFixture::SetUp();
    writeFile("FORM1.QQQ", FORM1);
    writeFile("FORM2.QQQ", FORM2);
    // Three callers, out of date order, and a torn piece that counts for nothing.
    writeFile("FORM1.LCK", record("ANN", {2026, 5, 3}, {1, 2}) + record("BOB", {2026, 20, 1}, {1, 1}) +
                               record("CY", {2026, 11, 2}, {2, 0, 1}) + std::string(10, '\x01'));
  }
  // Asks for one form without its extension and the other in lower case, so each caller of this
  // helper also relies on both being found. With -o the report must go to the file alone, hence
  // the check that standard output stays empty. The status check does not stop the test, so a
  // failed run shows up again in the caller's comparison.
  std::string results(const std::string& format) {
    RunResult r = run({"results", "FORM1", "form2.qqq", "--format", format, "-o", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    return readFile("out");
  }
};

// Percentages and bars are both cut down, not rounded: 2 of 3 is 66, and 66 % of 20 cells is 13.2,
// drawn as 13; 33 % is 6.6, drawn as 6. Percentages therefore need not add up to 100.
TEST_F(Results, textShowsTheDoorsFiguresWithCallersAndDates) {
  EXPECT_EQ(results("text"),
            "FORM1.QQQ: Lunch caf\u00e9\n"
            "3 callers answered, first answer 2026-01-20, last answer 2026-03-05\n"
            "\n"
            "Question 1\n"
            "  Soup today?\n"
            "      2  66 %  #############.......  1) Yes\n"
            "      1  33 %  ######..............  2) No\n"
            "      0   0 %  ....................  3) Maybe, later\n"
            "\n"
            "Question 2\n"
            "  Bread or\n"
            "  rolls?\n"
            "      1  33 %  ######..............  1) White\n"
            "      1  33 %  ######..............  2) \"Brown\"\n"
            "\n"
            "FORM2.QQQ: FORM2.QQQ\n"
            "No one has answered this form yet\n"
            "\n"
            "Question 1\n"
            "  Why?\n"
            "      0   0 %  ....................  1) Because\n"
            "\n");
}

// A caller with two records (an older door's duplicate) counts once, with the
// later record; an earlier-dated record further on does not win.
TEST_F(Results, aCallerWithTwoRecordsCountsOnceWithTheLatest) {
  // ANN's second record is the later one and wins with {1, 1}; BOB's second is a day earlier, so
  // his first stands, also {1, 1}. That makes both first choices 2 of 2. The first answer date is
  // still 2026-01-19, from the record of BOB's that was passed over: the dates span all records,
  // the counts only the chosen ones.
  writeFile("FORM1.LCK", record("ANN", {2026, 5, 3}, {2, 2}) + record("BOB", {2026, 20, 1}, {1, 1}) +
                             record("ANN", {2026, 6, 3}, {1, 1}) + record("BOB", {2026, 19, 1}, {3, 2}));
  std::string text = results("text");
  EXPECT_NE(text.find("2 callers answered, first answer 2026-01-19, last answer 2026-03-06\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      2 100 %  ####################  1) Yes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      2 100 %  ####################  1) White\n"), std::string::npos) << text;
}

TEST_F(Results, textFollowsTheLocaleWhileTheFilesStayUtf8) {
  // The C locale has no e acute, so plain text on standard output shows a question mark in its
  // place. JSON is a file format and must keep its UTF-8 bytes whatever the locale. Searching with
  // rfind from position 0 matches only at the very start of the output.
  RunResult plain = run({"results", "FORM1"}, "C");
  EXPECT_EQ(plain.out.rfind("FORM1.QQQ: Lunch caf?\n", 0), 0u) << plain.out;
  RunResult json = run({"results", "FORM1", "--format", "json"}, "C");
  EXPECT_NE(json.out.find("Lunch caf\u00e9"), std::string::npos);
}

// A cell is quoted only when it holds a comma or a quote, and quotes inside it are doubled. The
// two lines of question 2 are joined with a space, so each row stays on one line. The closes
// column is empty for a form without a date, and a form nobody answered still gets its rows, with
// zeros.
TEST_F(Results, csvHasOneQuotedRowPerChoice) {
  EXPECT_EQ(results("csv"),
            "form,question,question_text,choice,choice_text,count,percent,closes,closed,results_for_callers\n"
            "FORM1.QQQ,1,Soup today?,1,1) Yes,2,66,,no,always\n"
            "FORM1.QQQ,1,Soup today?,2,2) No,1,33,,no,always\n"
            "FORM1.QQQ,1,Soup today?,3,\"3) Maybe, later\",0,0,,no,always\n"
            "FORM1.QQQ,2,Bread or rolls?,1,1) White,1,33,,no,always\n"
            "FORM1.QQQ,2,Bread or rolls?,2,\"2) \"\"Brown\"\"\",1,33,,no,always\n"
            "FORM2.QQQ,1,Why?,1,1) Because,0,0,,no,always\n");
}

// Cells a spreadsheet would run as formulas start with ' instead.
TEST_F(Results, csvCellsThatLookLikeFormulasAreText) {
  // The four cells begin with =, +, - and @, one for each sign that can start a formula. The added
  // ' belongs to the cell's text, so in a quoted cell it stands inside the quotes.
  writeFile("FORM3.QQQ", "#question\r\n=HYPERLINK(\"http://x\",\"y\")\r\n#count:3\r\n#answers\r\n+1 cmd\r\n-2\r\n@SUM(A1)\r\n");
  RunResult r = run({"results", "FORM3", "--format", "csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "form,question,question_text,choice,choice_text,count,percent,closes,closed,results_for_callers\n"
            "FORM3.QQQ,1,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",1,'+1 cmd,0,0,,no,always\n"
            "FORM3.QQQ,1,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",2,'-2,0,0,,no,always\n"
            "FORM3.QQQ,1,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",3,'@SUM(A1),0,0,,no,always\n");
}

TEST_F(Results, jsonReadsBackToTheSameFigures) {
  JsonValue doc;
  ASSERT_TRUE(parseJson(results("json"), doc));
  const JsonValue& forms = doc["forms"];
  // This has to stop the test on a mismatch: indexing goes through at(), which throws when the
  // form is not there.
  ASSERT_EQ(forms.items.size(), 2u);
  const JsonValue& lunch = forms[0];
  EXPECT_EQ(lunch["form"].text, "FORM1.QQQ");
  EXPECT_EQ(lunch["description"].text, "Lunch caf\u00e9");
  EXPECT_EQ(lunch["callers"].number, 3);
  EXPECT_EQ(lunch["first_answer"].text, "2026-01-20");
  EXPECT_EQ(lunch["last_answer"].text, "2026-03-05");
  // The same question is given twice over: lines keeps its two lines apart, while text joins them
  // with a space as the CSV does. The choices stop at the form's count of 2, which leaves the
  // third answer line out.
  const JsonValue& bread = lunch["questions"][1];
  EXPECT_EQ(bread["lines"].items.size(), 2u);
  EXPECT_EQ(bread["text"].text, "Bread or rolls?");
  ASSERT_EQ(bread["choices"].items.size(), 2u);
  EXPECT_EQ(bread["choices"][1]["text"].text, "2) \"Brown\"");
  EXPECT_EQ(bread["choices"][1]["count"].number, 1);
  EXPECT_EQ(bread["choices"][1]["percent"].number, 33);
  EXPECT_EQ(lunch["questions"][0]["choices"][0]["percent"].number, 66);
  const JsonValue& why = forms[1];
  // For a form without callers the date is an explicit null rather than a missing key; a missing
  // key would fail in the lookup itself.
  EXPECT_FALSE(why["answered"].boolean);
  EXPECT_EQ(why["first_answer"].kind, JsonValue::Null);
  EXPECT_EQ(why["questions"][0]["choices"][0]["count"].number, 0);
}

TEST_F(Results, htmlIsOnePageWithTheNumbersAndBars) {
  std::string page = results("html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("Lunch caf\u00e9"), std::string::npos);
  EXPECT_NE(page.find("3 callers answered, first answer 2026-01-20, last answer 2026-03-05"), std::string::npos);
  EXPECT_NE(page.find("2) &quot;Brown&quot;"), std::string::npos);
  // One search covers the bar's width, the count and the percentage together, so a bar drawn
  // beside another choice's figures does not pass.
  EXPECT_NE(page.find("width:66%\"></div></div></td><td class=\"n\">2</td><td class=\"n\">66 %</td>"),
            std::string::npos);
  EXPECT_NE(page.find("width:33%\"></div></div></td><td class=\"n\">1</td><td class=\"n\">33 %</td>"),
            std::string::npos);
  EXPECT_EQ(page.find("Never shown"), std::string::npos);
  // Nothing that would load another file or run anything.
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link", "<img", "<iframe"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

TEST_F(Results, ansiBulletinStaysInThePcCharacterSetAndEightyColumns) {
  // Colour 10 is the PC's light green, which ANSI writes as bold plus green, the 1;32 looked for
  // below.
  writeFile("tallykin.var", "#ColorSelect:10\r\n");
  std::string bulletin = results("ansi");
  // The form's title in the form list's colour, its text not converted.
  EXPECT_NE(bulletin.find("\x1b[1;32;40mLunch caf\x82 (FORM1.QQQ)\r\n"), std::string::npos);
  // 66 % of a 30-cell bar: 19 full blocks, then the shaded rest.
  EXPECT_NE(bulletin.find("      2  66 % " + std::string(19, '\xDB') + "\x1b[1;30;40m" + std::string(11, '\xB0')),
            std::string::npos);
  // Walks the bulletin line by line, drops the colour sequences and measures what is left. In this
  // character set one byte is one column, so the string's length is the width; 79 keeps a line
  // clear of the last column, where a screen may wrap by itself.
  size_t start = 0;
  while (start < bulletin.size()) {
    size_t end = bulletin.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "every line ends CR LF";
    std::string line = bulletin.substr(start, end - start);
    std::string visible;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\x1b') {
        while (i < line.size() && !std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
        // The inner loop stops on the letter that ends the sequence, and the outer loop's step
        // then passes over it, so no part of the sequence is counted.
        continue;
      }
      visible += line[i];
    }
    EXPECT_LE(visible.size(), 79u) << line;
    start = end + 2;
    // The closing colour reset has no CR LF after it. Without this way out the next pass would
    // look for one and fail.
    if (bulletin.compare(start, std::string::npos, "\x1b[0m") == 0) break;
  }
}

// Naming no form takes in both forms of the folder. The second run names the folder by its full
// path, so equal bytes also show that the path does not leak into the output.
TEST_F(Results, sameFilesGiveTheSameBytesAndAllListedFormsByDefault) {
  RunResult a = run({"results", "--format=json"});
  RunResult b = run({"-C", scratch, "results", "--format=json"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("FORM1.QQQ"), std::string::npos);
  EXPECT_NE(a.out.find("FORM2.QQQ"), std::string::npos);
}

TEST_F(Results, waitsForAFormLockHeldByAnotherNodeThenReads) {
  writeFile("FORM1.SEM", "X");
  // The lock goes away after 400 ms of simulated time, from the idle hook that runs while the
  // program waits. This needs runHere: a separate process would not see the hook or the simulated
  // clock. If the program did not wait at all, waited would stay false and the test would fail.
  const uint64_t releasedAt = pc->nowMs() + 400;
  bool waited = false;
  pc->onIdle = [&](SimPc& sim) {
    if (sim.nowMs() < releasedAt || !fileExists("FORM1.SEM")) return;
    waited = !fileExists("out");  // still waiting, nothing written yet
    unlink("FORM1.SEM");
  };
  RunResult r = runHere({"results", "FORM1", "--format", "csv", "-o", "out"});
  EXPECT_TRUE(waited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readFile("out").find("FORM1.QQQ,1,Soup today?,1,1) Yes,2,66"), std::string::npos);
  EXPECT_FALSE(fileExists("FORM1.SEM"));
}

// The output replaces a bulletin as the door replaces a file: through a
// link (which stays a link) and with the old file's mode.
TEST_F(Results, anOutputFileIsReplacedThroughItsLinkAndKeepsItsMode) {
  writeFile("real.txt", "old bulletin");
  // The mode 0600 is narrower than what a newly created file would normally get, so finding it
  // afterwards shows that it was carried over.
  chmod("real.txt", 0600);
  ASSERT_EQ(symlink("real.txt", "bulletin"), 0);
  RunResult r = runHere({"results", "FORM1", "--format", "csv", "-o", "bulletin"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat link {}, real {};
  // lstat looks at the link itself, stat at the file behind it. Renaming a new file onto the name
  // bulletin would have replaced the link and left real.txt with the old text.
  ASSERT_EQ(lstat("bulletin", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(stat("real.txt", &real), 0);
  EXPECT_EQ(real.st_mode & 0777, 0600u);
  EXPECT_NE(readFile("real.txt").find("FORM1.QQQ,1,Soup today?"), std::string::npos);
}

TEST_F(Results, aLockThatStaysIsAFailureAndWritesNothing) {
  writeFile("FORM1.SEM", "X");
  writeFile("out", "old bulletin");
  // Nobody removes the lock here, so the program has to give up by itself; in this process that
  // wait passes in simulated time.
  RunResult r = runHere({"results", "FORM1", "-o", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("FORM1.SEM"), std::string::npos);
  EXPECT_EQ(readFile("out"), "old bulletin");
  EXPECT_TRUE(fileExists("FORM1.SEM"));  // another node's lock is never taken away
}

TEST_F(Results, formsAreNamedWithOrWithoutTheirExtension) {
  // The dot in poll.2025 must not be taken for the start of an extension, and the lower-case file
  // must be found under an upper-case name as well.
  writeFile("poll.2025.qqq", FORM2);
  for (const char* name : {"poll.2025", "POLL.2025.QQQ", "form1", "Form1.Qqq"}) {
    RunResult r = run({"results", name, "--format", "csv"});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_NE(r.out.find(",1,"), std::string::npos) << name;
  }
  // FORM1.LCK does exist, but it is not a form. The pattern and the path out of the folder are
  // refused like a missing form, and the message repeats the name as it was typed.
  for (const char* name : {"NOSUCH", "FORM1.LCK", "*", "../FORM1"}) {
    RunResult r = run({"results", name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find(name), std::string::npos) << name;
    EXPECT_EQ(r.out, "") << name;
  }
}

TEST_F(Results, badArgumentsGiveOneLineAndTheUsage) {
  // Mistakes in the command line end with status 2, apart from the 1 for a form or lock that fails
  // later. The last row is a misspelt option with its value attached.
  const std::vector<std::vector<std::string>> bad = {
      {}, {"bogus"}, {"--bogus"}, {"-C"}, {"results", "--format"}, {"results", "--format", "pdf"},
      {"results", "-o"}, {"results", "-o", ""}, {"results", "--frmat=csv"}};
  for (const auto& args : bad) {
    RunResult r = run(args);
    // back() may not be called on an empty list, so the run without arguments gets a label of its
    // own.
    std::string shown = args.empty() ? "(none)" : args.back();
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    // The usage must begin right after the first line end, so a message that ran to two lines
    // would fail.
    size_t firstLine = r.err.find('\n');
    ASSERT_NE(firstLine, std::string::npos) << shown;
    EXPECT_EQ(r.err.rfind("tallykin-sysop: ", 0), 0u) << shown;
    EXPECT_EQ(r.err.compare(firstLine + 1, 7, "usage: "), 0) << r.err;
  }
}

// Help that was asked for is a normal result, with status 0 on standard output; the usage after a
// mistake goes to standard error instead.
TEST_F(Results, helpAndVersionGoToStandardOutput) {
  RunResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tallykin-sysop", 0), 0u);
  RunResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("tallykin-sysop ") + TALLYKIN_VERSION + "\n");
}

}  // namespace
