// Keyed text reader: inline values and blocks, comments, the forward-only
// search, long lines read in pieces, and readKeys rewinding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "poll/keyed_text_file.h"
#include "tests/support/door_fixture.h"

namespace {

// Named after the module; the reader itself is ::KeyedTextFile here.
class KeyedTextFile : public DoorFixture {};

// 'f' findKey(key) gives rc; 'r' readValue gives rc and, on 0, text.
struct Step {
  char op;
  std::string arg;
  // 0 when the key or a value was found, -1 when there is none left; for a read that expects -1,
  // arg is not looked at.
  int rc;
};
struct ReaderCase {
  const char* name;
  std::string file;
  // An empty list marks the case that opens a file that does not exist.
  std::vector<Step> steps;
};

// Exactly one full piece, so whatever follows it on the same line begins the next piece. Both
// strings must stay above kReaderCases: objects in one source file are initialised in the order
// they are defined, and the table copies them.
const std::string LONG_X(VALUE_PIECE_MAX, 'x');
const std::string KEY99(KEY_NAME_MAX, 'k');

// Where a line begins decides what is a key, not where a piece begins. In the long value case the
// first "#intro" is the rest of the line of x's and is read as a value; the second starts a line
// of its own, so it ends the block and is what findKey then finds.
const ReaderCase kReaderCases[] = {
    {"inline value is the only value", "#count:3\r\n7\r\n", {{'f', "count", 0}, {'r', "3", 0}, {'r', "", -1}}},
    {"block ends at the next key line", "#count\r\n3\r\n#answers\r\n1) Yes\r\n",
     {{'f', "count", 0}, {'r', "3", 0}, {'r', "", -1}, {'f', "answers", 0}, {'r', "1) Yes", 0}}},
    {"names ignore case", "#Intro\r\nhello", {{'f', "intro", 0}, {'r', "hello", 0}, {'r', "", -1}}},
    {"block to the end with a final line end", "#q\r\na\r\n", {{'f', "q", 0}, {'r', "a", 0}, {'r', "", -1}}},
    {"empty line is a value", "#q\r\na\r\n\r\nb\r\n", {{'f', "q", 0}, {'r', "a", 0}, {'r', "", 0}, {'r', "b", 0}, {'r', "", -1}}},
    {"a line beginning with # ends a block", "#q\r\na\r\n#1 favourite\r\nb\r\n",
     {{'f', "q", 0}, {'r', "a", 0}, {'r', "", -1}, {'f', "1", 0}, {'r', "b", 0}}},
    {"comment lines are skipped", "#q\r\n// note\r\na\r\n//\r\n", {{'f', "q", 0}, {'r', "a", 0}, {'r', "", -1}}},
    {"inline comment gives the next line", "#q://x\r\ny\r\nz\r\n", {{'f', "q", 0}, {'r', "y", 0}, {'r', "", -1}}},
    {"empty inline value is the empty text", "#count:\r\n7\r\n", {{'f', "count", 0}, {'r', "", 0}, {'r', "", -1}}},
    {"inline value keeps its blanks", "#k: v \r\n", {{'f', "k", 0}, {'r', " v ", 0}}},
    {"name ends at the first other character", "#answers-list\r\nx\r\n", {{'f', "answers", 0}, {'r', "x", 0}}},
    {"a bare # names no key", "#\r\n# x\r\n", {{'f', "", -1}}},
    {"failed search stays at the end", "#question\r\nx\r\n",
     {{'f', "question", 0}, {'f', "question", -1}, {'f', "question", -1}, {'r', "", -1}}},
    {"search only goes forward", "#b\r\n1\r\n#a\r\n2\r\n", {{'f', "a", 0}, {'f', "b", -1}}},
    {"bare LF ends lines and 1Ah ends the file", "#a\nx\n\x1a#b\ny\n", {{'f', "a", 0}, {'r', "x", 0}, {'r', "", -1}, {'f', "b", -1}}},
    {"long value line comes in pieces; its rest is never a key", "#q\r\n" + LONG_X + "#intro\r\n#intro\r\n",
     {{'f', "q", 0}, {'r', LONG_X, 0}, {'r', "#intro", 0}, {'r', "", -1}, {'f', "intro", 0}}},
    {"a key hidden in the rest of a long line is not found", "#q\r\n" + LONG_X + "y#intro\r\n",
     {{'f', "intro", -1}}},
    {"a long comment is skipped whole", "#q\r\n//" + std::string(400, 'c') + "\r\nv\r\n", {{'f', "q", 0}, {'r', "v", 0}, {'r', "", -1}}},
    {"the rest of a long key line is ignored", "#q " + std::string(400, 'c') + "\r\nv\r\n", {{'f', "q", 0}, {'r', "v", 0}}},
    {"names compare on 99 characters", "#" + KEY99 + "extra:v\r\n", {{'f', KEY99 + "other", 0}, {'r', "v", 0}}},
    {"missing file", "", {}},
};

TEST_F(KeyedTextFile, readsBlocksInlineValuesAndComments) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.name);
    // The same file is rewritten for each case. The missing-file case also writes it, empty, but
    // opens another name.
    writeFile("form.qqq", c.file);
    ::KeyedTextFile reader(c.steps.empty() ? "missing.qqq" : "form.qqq");
    if (c.steps.empty()) {
      char value[VALUE_BUFFER_SIZE];
      EXPECT_EQ(reader.findKey("q"), -1);
      EXPECT_EQ(reader.readValue(value, sizeof value), -1);
    }
    // One reader runs through all the steps, so each step starts where the one before left off;
    // reordering them changes what they test.
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(i);
      if (s.op == 'f') {
        EXPECT_EQ(reader.findKey(s.arg.c_str()), s.rc);
        continue;
      }
      char value[VALUE_BUFFER_SIZE];
      // A wrong result stops the whole test here, since value might hold nothing and the later
      // steps would start from the wrong place.
      ASSERT_EQ(reader.readValue(value, sizeof value), s.rc);
      if (s.rc == 0) {
        EXPECT_EQ(std::string(value), s.arg);
      }
    }
  }
}

TEST_F(KeyedTextFile, valueIsCutToTheBufferAndNothingBeyondIsWritten) {
  writeFile("form.qqq", "#q\r\nabcdefgh\r\nnext\r\n");
  ::KeyedTextFile reader("form.qqq");
  ASSERT_EQ(reader.findKey("q"), 0);
  // The reader is told of 5 of these 8 bytes: four characters and the closing zero. The '@' in the
  // last three shows whether it wrote past its limit.
  char value[8];
  std::memset(value, '@', sizeof value);
  ASSERT_EQ(reader.readValue(value, 5), 0);
  EXPECT_STREQ(value, "abcd");
  EXPECT_EQ(std::string(value + 5, 3), "@@@");
  ASSERT_EQ(reader.readValue(value, 5), 0);  // the cut part is lost, not a further value
  EXPECT_STREQ(value, "next");
}

TEST_F(KeyedTextFile, readKeysLooksEachKeyUpFromTheStart) {
  // The file holds these keys in the opposite order, so a search that only went forward would find
  // "fourth" and miss the others. "first" is not in the file at all.
  const char* const keys[] = {"first", "second", "third", "fourth"};
  char buffers[4][6];
  char* values[] = {buffers[0], buffers[1], buffers[2], buffers[3]};

  writeFile("a.var", "#fourth\r\nfour-long-value\r\n#third:3\r\n#SECOND\r\n#other\r\n");
  ::KeyedTextFile reader("a.var");
  // The result counts keys found, not values: "second" has an empty block and still counts, which
  // makes 3 with "third" and "fourth".
  EXPECT_EQ(reader.readKeys(keys, values, 4, 6), 3);
  // A key that is not found leaves an empty text, not whatever the buffer held.
  EXPECT_STREQ(values[0], "");
  EXPECT_STREQ(values[1], "");  // a key whose block is empty
  EXPECT_STREQ(values[2], "3");
  EXPECT_STREQ(values[3], "four-");  // cut to the buffer

  ::KeyedTextFile missing("none.var");
  // Old text shows that the buffers are emptied even when the file is missing.
  std::strcpy(buffers[2], "old");
  EXPECT_EQ(missing.readKeys(keys, values, 4, 6), 0);
  EXPECT_STREQ(values[2], "");
}

// The checker's view: every key line in order, nameless ones too, each with
// the line it stands on and its values with theirs, past comments, inline
// values, empty inline values and a line cut into pieces.
TEST_F(KeyedTextFile, findAnyKeyGivesEveryKeyAndValueWithItsLine) {
  std::string text =
      "preamble\r\n"             // 1
      "#count:3\r\n"             // 2
      "#answers\r\n"             // 3
      "1) Yes\r\n"               // 4
      "// comment\r\n"           // 5
      "2) No\r\n"                // 6
      "#\r\n"                    // 7
      "#empty:\r\n"              // 8
      "#long\r\n"                // 9
      + std::string(300, 'x') +  // 10, two pieces
      "\r\n#last:v";             // 11
  writeFile("lines.txt", text);
  ::KeyedTextFile file("lines.txt");
  char name[KEY_NAME_MAX + 1];
  char value[VALUE_BUFFER_SIZE];
  std::string seen;
  // findAnyKey moves on to the next key line, and the inner loop reads that key's values until -1,
  // so keys and values are recorded in file order.
  while (file.findAnyKey(name) == 0) {
    seen += std::string("[") + name + "@" + std::to_string(file.lineNumber()) + "]";
    // Values go in as length@line, which keeps the expected text short.
    while (file.readValue(value, sizeof value) == 0)
      seen += std::to_string(std::strlen(value)) + "@" + std::to_string(file.lineNumber()) + " ";
  }
  EXPECT_EQ(seen, "[count@2]1@2 [answers@3]6@4 5@6 [@7][empty@8]0@8 [long@9]254@10 46@10 [last@11]1@11 ");
}

}  // namespace
