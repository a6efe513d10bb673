// A caller on a UTF-8 terminal through a whole session: the screens arrive
// as UTF-8 and the name typed in UTF-8 is kept in CP437.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "poll/session.h"
#include "terminal/serial.h"
#include "tests/support/door_fixture.h"

namespace {

// True when every byte belongs to a well-formed UTF-8 character.
bool wellFormedUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

class Utf8Caller : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    writeFile("GENERIC.SYS", "x\r\nCOM1:2400\r\n30\r\n");
    writeFile("tallykin.var", "#Minutes:10\r\n");
    writeFile("tallykin.ans", "\x1b[1;37m\xC9\xCD\xCD\xBB\r\n\xBA\xDB\xB1\xBA\r\n\xC8\xCD\xCD\xBC\r\n");
    writeFile("FORM1.QQQ", "#description:Caf\x82 poll\r\n#intro\r\nHi.\r\n#question\r\nCaf\x82?\r\n#count:2\r\n"
                           "#answers\r\n1) Oui\r\n2) Non \x96\r\n");
  }

  // An ANSI caller from DOOR.SYS, who sees the title picture.
  void ansiCaller() {
    std::vector<std::string> lines(52, "");
    lines[0] = "COM1:";
    lines[1] = "2400";
    lines[9] = "JANE DOE";
    lines[18] = "60";
    lines[19] = "GR";
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    writeFile("DOOR.SYS", s);
    dropFile = "DOOR.SYS";
  }

  int run(std::vector<std::string> words) {
    serialPort.portActive = 1;
    std::vector<std::string> args = {"tallykin", dropFile};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return tallykinMain(static_cast<int>(args.size()), argv.data());
  }

  // A GENERIC.SYS caller types a name with accents, answers the form, leaves.
  void callerSession() { pc->callerTypes("Jos\xC3\xA9 M\xC3\xBCller\r\rA1\r2X"); }

  std::string dropFile = "GENERIC.SYS";
};

TEST_F(Utf8Caller, screensAndTheTitleGoOutAsUtf8) {
  ansiCaller();
  pc->callerTypes("\rA1\r2X");
  ASSERT_EQ(run({"CHARSET:UTF8"}), 0);
  const std::string& bytes = pc->callerBytes();
  EXPECT_TRUE(wellFormedUtf8(bytes));
  EXPECT_NE(bytes.find("\x1b[1;37m\u2554\u2550\u2550\u2557\r\n\u2551\u2588\u2592\u2551"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[1;35;40mForm 1: Caf\u00E9 poll"), std::string::npos);
  EXPECT_NE(bytes.find("2) Non \u00FB"), std::string::npos);
}

TEST_F(Utf8Caller, aNameTypedInUtf8IsKeptInCp437) {
  callerSession();
  ASSERT_EQ(run({"CHARSET:UTF8"}), 0);
  const std::string& bytes = pc->callerBytes();
  EXPECT_TRUE(wellFormedUtf8(bytes));
  EXPECT_NE(bytes.find("Jos\u00E9 M\u00FCller"), std::string::npos);  // the echo
  EXPECT_NE(bytes.find("Form 1: Caf\u00E9 poll"), std::string::npos);
  std::string answers = readFile("FORM1.LCK");
  ASSERT_EQ(answers.size(), 70u);
  EXPECT_EQ(answers.substr(0, 12), std::string("JOS\x82 M\x81LLER", 12));  // a-z upper-cased only
  EXPECT_EQ(answers[30], 2);
}

TEST_F(Utf8Caller, environmentVariableForHostsThatCannotAddAWord) {
  callerSession();
  setenv("TALLYKIN_CHARSET", "UTF8", 1);
  int rc = run({});
  unsetenv("TALLYKIN_CHARSET");
  ASSERT_EQ(rc, 0);
  EXPECT_NE(pc->callerBytes().find("Caf\u00E9 poll"), std::string::npos);
  EXPECT_EQ(readFile("FORM1.LCK").substr(0, 12), std::string("JOS\x82 M\x81LLER", 12));
}

TEST_F(Utf8Caller, withoutTheWordTheBytesAreCp437AsBefore) {
  ansiCaller();
  pc->callerTypes("\rA1\r2X");
  ASSERT_EQ(run({}), 0);
  EXPECT_NE(pc->callerBytes().find("\xC9\xCD\xCD\xBB"), std::string::npos);
  EXPECT_EQ(pc->callerBytes().find("\u2554"), std::string::npos);
}

TEST_F(Utf8Caller, unknownCharsetStopsTheStartWithTheOptionCode) {
  EXPECT_EQ(run({"CHARSET:UTF16"}), 7);
  EXPECT_EQ(pc->callerBytes(), "");
}

TEST_F(Utf8Caller, aPortOptionBesideTheWordStillReachesTheDoorStart) {
  // The charset is good, so a 7 can only come from the malformed port option.
  ansiCaller();
  EXPECT_EQ(run({"CHARSET:UTF8", "PORT:3F8"}), 7);
  EXPECT_EQ(run({"PORT:3F8", "charset:utf8"}), 7);
}

}  // namespace
