// Settings file: flags switched by Y or N, a missing or empty value keeping
// the current one, minute counts within 0..32767, colours kept unless 1..15,
// values cut to their buffers.
#include <gtest/gtest.h>

#include <string>

#include "poll/settings.h"
#include "tests/support/door_fixture.h"

namespace {

// Named after the module; the record itself is ::Settings here.
class Settings : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    resetSettings();
  }
  void TearDown() override {
    resetSettings();
    DoorFixture::TearDown();
  }
};

struct SettingsCase {
  const char* file;  // nullptr: no tallykin.var
  ::Settings expected;
};

// Colours Normal, Intro, Select, Question, Answer; giveTime, perPoll, minutes,
// allowEdit, timeForEdit, maxDailyTimeCredit.
const SettingsCase kSettings[] = {
    {nullptr, {{11, 12, 13, 14, 15}, 1, 0, 10, 1, 0, 30}},
    {"", {{11, 12, 13, 14, 15}, 1, 0, 10, 1, 0, 30}},
    {"#Other:5\r\n#minute:4\r\n", {{11, 12, 13, 14, 15}, 1, 0, 10, 1, 0, 30}},
    // A file that only sets a colour keeps the minutes of credit.
    {"#ColorSelect:10\r\n", {{11, 12, 10, 14, 15}, 1, 0, 10, 1, 0, 30}},
    // N or n switches a flag off; " Y" and "1" leave it as it was.
    {"#GiveTime:N\r\n#AllowEdit:no\r\n#PerPoll: Y\r\n#TimeForEdit:1\r\n", {{11, 12, 13, 14, 15}, 0, 0, 10, 0, 0, 30}},
    {"#GiveTime: N\r\n#AllowEdit:1\r\n#PerPoll:\r\n", {{11, 12, 13, 14, 15}, 1, 0, 10, 1, 0, 30}},
    {"#PerPoll:yes\r\n#TimeForEdit\r\ny\r\n", {{11, 12, 13, 14, 15}, 1, 1, 10, 1, 1, 30}},
    {"#ColorIntro:16\r\n#ColorNormal:0\r\n#ColorAnswer:blue\r\n#ColorQuestion:-3\r\n",
     {{11, 12, 13, 14, 15}, 1, 0, 10, 1, 0, 30}},
    {"#ColorIntro: 9\r\n#ColorQuestion:\t1x\r\n", {{11, 9, 13, 1, 15}, 1, 0, 10, 1, 0, 30}},
    {"#ColorIntro:65545\r\n", {{11, 12, 13, 14, 15}, 1, 0, 10, 1, 0, 30}},  // not 9: the whole number counts
    {"#Minutes\r\n15\r\n", {{11, 12, 13, 14, 15}, 1, 0, 15, 1, 0, 30}},
    {"#Minutes:0\r\n", {{11, 12, 13, 14, 15}, 1, 0, 0, 1, 0, 30}},
    // Minute counts are held within 0..32767, never wrapped.
    {"#Minutes:-5\r\n#MaxDailyTimeCredit:0\r\n", {{11, 12, 13, 14, 15}, 1, 0, 0, 1, 0, 0}},
    {"#Minutes:40000\r\n#MaxDailyTimeCredit:\r\n", {{11, 12, 13, 14, 15}, 1, 0, 32767, 1, 0, 30}},
    {"#Minutes:0000000000000000000015\r\n#MaxDailyTimeCredit:99999999999999999999999\r\n",
     {{11, 12, 13, 14, 15}, 1, 0, 0, 1, 0, 32767}},  // cut to 19 characters: 0, and 10^19 - 1
    {"#TimeForEdit:y\r\n#ColorAnswer:1\r\n#giveTIME:N\r\n#Minutes:\r\n20\r\n",
     {{11, 12, 13, 14, 1}, 0, 0, 10, 1, 1, 30}},
};

TEST_F(Settings, readSettingsAppliesEachRule) {
  for (const SettingsCase& c : kSettings) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    resetSettings();
    if (c.file) writeFile("tallykin.var", c.file);
    readSettings();
    const ::Settings& e = c.expected;
    for (int i = 0; i < COLOR_ROLES; ++i) EXPECT_EQ(settings.colors[i], e.colors[i]) << "colour " << i;
    EXPECT_EQ(settings.giveTime, e.giveTime);
    EXPECT_EQ(settings.perPoll, e.perPoll);
    EXPECT_EQ(settings.minutes, e.minutes);
    EXPECT_EQ(settings.allowEdit, e.allowEdit);
    EXPECT_EQ(settings.timeForEdit, e.timeForEdit);
    EXPECT_EQ(settings.maxDailyTimeCredit, e.maxDailyTimeCredit);
  }
}

}  // namespace
