// Forms written in UTF-8: with #Charset:UTF-8 the caller sees the PC
// character set's letters; without it, the bytes go out as written.
#include <gtest/gtest.h>

#include <string>

#include "poll/session.h"
#include "terminal/serial.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/form_key.h"

namespace {

class FormCharset : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    writeFile("DOOR.SYS", janeDoeDoorSys(true));
  }
  // What a CP437 caller receives for a form, answered once.
  std::string shownFor(const std::string& charsetLine) {
    writeFile("FORM1.QQQ", charsetLine + "#description:Caf\xC3\xA9 poll\r\n#intro\r\nAu caf\xC3\xA9.\r\n"
                           "#question\r\nCaf\xC3\xA9 or th\xC3\xA9? \xE2\x82\xAC\r\n#count:2\r\n#answers\r\n"
                           "1) Caf\xC3\xA9\r\n2) Th\xC3\xA9\r\n");
    pc->callerTypes(std::string("\rA") + formKey("FORM1.QQQ") + "\r1X");
    serialPort.portActive = 1;
    std::string program = "tallykin", drop = "DOOR.SYS";
    char* argv[] = {program.data(), drop.data(), nullptr};
    EXPECT_EQ(tallykinMain(2, argv), 0);
    return pc->callerBytes();
  }
};

TEST_F(FormCharset, utf8FormShowsThePcLetters) {
  std::string bytes = shownFor("#Charset:utf-8\r\n");
  for (const char* text : {"Caf\x82 poll", "Au caf\x82.", "Caf\x82 or th\x82? ?", "1) Caf\x82", "2) Th\x82"})
    EXPECT_NE(bytes.find(text), std::string::npos) << text;  // the euro sign has no PC form
  EXPECT_EQ(bytes.find("\xC3\xA9"), std::string::npos);
}

TEST_F(FormCharset, withoutTheKeyTheBytesGoAsWritten) {
  std::string bytes = shownFor("");
  EXPECT_NE(bytes.find("Caf\xC3\xA9 poll"), std::string::npos);
  EXPECT_EQ(bytes.find("Caf\x82"), std::string::npos);
}

}  // namespace
