// The words after the drop file: sorted by kind whatever their order, a kind
// given twice caught with both words named, and a word of no kind passed over
// but kept for the sysop's message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_words.h"

namespace {

TEST(DoorWords, sortedByKindOnceEach) {
  struct Case {
    std::vector<const char*> words;
    const char* port;
    const char* line;
    const char* charset;
    std::vector<std::string> ignored;
    const char* repeated;
    const char* earlier;
  };
  const Case cases[] = {
      {{}, nullptr, nullptr, nullptr, {}, nullptr, nullptr},
      // all three kinds, as the manual page shows them together, in any order
      {{"PORT:3F8:4", "LINE:stdio", "CHARSET:UTF8"}, "PORT:3F8:4", "LINE:stdio", "CHARSET:UTF8", {}, nullptr, nullptr},
      {{"charset:utf8", "line:fd:3", "port:f:1"}, "port:f:1", "line:fd:3", "charset:utf8", {}, nullptr, nullptr},
      // the telnet service's words
      {{"LINE:telnet:stdio", "ANSI:DETECT"}, nullptr, "LINE:telnet:stdio", nullptr, {}, nullptr, nullptr},
      // a malformed value is still its kind: its reader gives the error
      {{"PORT=3F8"}, "PORT=3F8", nullptr, nullptr, {}, nullptr, nullptr},
      {{"LINE:"}, nullptr, "LINE:", nullptr, {}, nullptr, nullptr},
      // no kind: passed over, in order, and the known words still read
      {{"CHARST:UTF8", "LINE:stdio", "/bbs/PORTAL/x", "-v"}, nullptr, "LINE:stdio", nullptr,
       {"CHARST:UTF8", "/bbs/PORTAL/x", "-v"}, nullptr, nullptr},
      {{"LIN:stdio", "3F8:4"}, nullptr, nullptr, nullptr, {"LIN:stdio", "3F8:4"}, nullptr, nullptr},
      // a kind twice: the first stays, the second is named with it
      {{"LINE:stdio", "CHARSET:UTF8", "line:fd:3"}, nullptr, "LINE:stdio", "CHARSET:UTF8", {}, "line:fd:3", "LINE:stdio"},
      {{"CHARSET:UTF8", "CHARSET:UTF8"}, nullptr, nullptr, "CHARSET:UTF8", {}, "CHARSET:UTF8", "CHARSET:UTF8"},
      {{"PORT:F:1", "PORT:3F8:4", "LINE:stdio", "LINE:fd:3"}, "PORT:F:1", "LINE:stdio", nullptr, {}, "PORT:3F8:4",
       "PORT:F:1"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const char* w : c.words) trace += std::string(w) + " ";
    SCOPED_TRACE(trace);
    const DoorWords w = readDoorWords(c.words.data(), static_cast<int>(c.words.size()));
    EXPECT_STREQ(w.port, c.port);
    EXPECT_STREQ(w.line, c.line);
    EXPECT_STREQ(w.charset, c.charset);
    EXPECT_STREQ(w.ansi, trace.find("ANSI:") != std::string::npos ? "ANSI:DETECT" : nullptr);
    EXPECT_EQ(std::vector<std::string>(w.ignored.begin(), w.ignored.end()), c.ignored);
    EXPECT_STREQ(w.repeated, c.repeated);
    EXPECT_STREQ(w.earlier, c.earlier);
  }
}

TEST(DoorWords, messagesNameTheWords) {
  const char* twice[] = {"LINE:stdio", "line:fd:3"};
  EXPECT_EQ(repeatedWordText(readDoorWords(twice, 2)),
            "line:fd:3: a second LINE: word after LINE:stdio (give each of PORT:, LINE:, CHARSET: and ANSI: at most once)");
  const char* once[] = {"LINE:stdio"};
  EXPECT_EQ(repeatedWordText(readDoorWords(once, 1)), "");
  EXPECT_EQ(ignoredWordText("CHARST:UTF8"),
            "CHARST:UTF8: ignored, not a word the door knows (PORT:, LINE:, CHARSET: or ANSI:)");
}

}  // namespace
