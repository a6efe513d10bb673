// Links planted in the door folder and form names that lead out of it: the
// door writes through neither, and the planted targets keep their bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "door/caller_info.h"
#include "poll/answer_files.h"
#include "poll/forms.h"
#include "poll/user_day.h"
#include "tests/support/door_fixture.h"

namespace fs = std::filesystem;

namespace {

// The door folder is door/ inside the scratch folder; what lies outside it
// is the planted links' targets.
class PlantedLinks : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    localCaller(false);
    sessionEnded = 1;  // the reports' pauses return at once
    fs::create_directories("a/door");
    writeFile("precious", PRECIOUS);
    fs::current_path("a/door");
  }
  void TearDown() override {
    fs::current_path(scratch);
    DoorFixture::TearDown();
  }
  std::string outside() { return readFile(scratch + "/precious"); }
  const std::string PRECIOUS = std::string("keep these bytes\n") + std::string(200, 'k');
  int16_t answers[MAX_KEPT_ANSWERS] = {1, 2};
};

TEST_F(PlantedLinks, anAnswerFileLinkedOutsideIsRefusedAndNamed) {
  fs::create_symlink(scratch + "/precious", "QUICK.LCK");
  EXPECT_EQ(findAnswers("QUICK", "JANE DOE", answers), 0);  // read through: nothing of hers
  EXPECT_EQ(saveAnswers("QUICK", "JANE DOE", answers), -2);
  EXPECT_NE(pc->localScreen().find("Involving The File [QUICK.LCK]!"), std::string::npos);
  EXPECT_EQ(outside(), PRECIOUS);
  EXPECT_TRUE(fs::is_symlink("QUICK.LCK"));
  EXPECT_FALSE(fs::exists("QUICK.SEM"));
}

TEST_F(PlantedLinks, aDatabaseBuildingFileLinkedOutsideIsRefused) {
  fs::create_symlink(scratch + "/precious", "tallykin.dat.new");
  UserDay day;
  EXPECT_EQ(day.load("JANE DOE"), -2);
  EXPECT_NE(pc->localScreen().find("Involving The File [tallykin.dat]!"), std::string::npos);
  EXPECT_EQ(outside(), PRECIOUS);
  EXPECT_FALSE(fs::exists(fs::symlink_status("tallykin.dat")));
  EXPECT_FALSE(fs::exists("tallykin.lck"));
}

TEST_F(PlantedLinks, aFormNameLeadingOutOfTheFolderIsNotListedAndItsFilesAreRefused) {
  writeFile("x\\..\\..\\esc.qqq", "#intro\r\nHi\r\n#question\r\nWhy?\r\n#count:1\r\n#answers\r\n1) So\r\n");
  writeFile("FORM1.QQQ", "#intro\r\nHi\r\n");
  EXPECT_EQ(formFileNames(), std::vector<std::string>{"FORM1.QQQ"});
  EXPECT_EQ(findAnswers("x\\..\\..\\esc", "JANE DOE", answers), -2);
  EXPECT_EQ(saveAnswers("x/../../esc", "JANE DOE", answers), -2);
  EXPECT_EQ(tallyAnswers("x\\..\\..\\esc", tallies), -1);
  for (const char* name : {"esc.LCK", "esc.SEM"}) {
    EXPECT_FALSE(fs::exists(scratch + "/" + name)) << name;
    EXPECT_FALSE(fs::exists(scratch + "/a/" + name)) << name;
  }
}

}  // namespace
