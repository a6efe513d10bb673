// The door's --help and --version: only those exact words are taken; every
// other first argument, however it looks, is left to be the drop file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "poll/command_words.h"

namespace {

struct Case {
  const char* word;
  int status;
  const char* starts;
};

TEST(DoorCommandWords, onlyHelpAndVersionAreAnswered) {
  const Case cases[] = {
      {"--help", 0, "usage: tallykin <drop file>"},
      {"--version", 0, "tallykin " TALLYKIN_VERSION "\n"},
      {"DOOR.SYS", -1, ""},
      {"--helpme", -1, ""},
      {"-h", -1, ""},  // a drop file may be called that
      {"--HELP", -1, ""},
  };
  for (const Case& c : cases) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    char* argv[] = {const_cast<char*>("tallykin"), const_cast<char*>(c.word), nullptr};
    EXPECT_EQ(doorCommandWord(2, argv, out), c.status) << c.word;
    std::rewind(out);
    std::string written;
    for (int ch; (ch = std::fgetc(out)) != EOF;) written += static_cast<char>(ch);
    std::fclose(out);
    EXPECT_EQ(written.rfind(c.starts, 0), 0u) << c.word << ": " << written;
    if (c.status != 0) {
      EXPECT_EQ(written, "") << c.word;
    }
  }
  char* none[] = {const_cast<char*>("tallykin"), nullptr};
  EXPECT_EQ(doorCommandWord(1, none, stdout), -1);
}

}  // namespace
