// Host terminal bytes into BIOS key words, as the sysops' terminals send
// them, and the CP437 stand-ins for terminals without Unicode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_glyphs.h"
#include "host/host_keys.h"
#include "pc/keyboard.h"

namespace {

constexpr uint16_t F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00, F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400;

// Every key the bytes give, a pending partial sequence completed by the wait.
std::vector<uint16_t> decode(const std::string& bytes, bool utf8 = true) {
  HostKeyDecoder d(utf8);
  d.feed(bytes);
  std::vector<uint16_t> out;
  uint16_t key;
  while (d.next(key)) out.push_back(key);
  while (d.waiting() && d.next(key, true)) out.push_back(key);
  return out;
}

using Keys = std::vector<uint16_t>;

TEST(HostKeys, sysopKeysAsEachTerminalSendsThem) {
  struct Case {
    const char* terminal;
    std::string bytes;
    Keys keys;
  };
  const Case cases[] = {
      {"xterm, tmux, screen: F3 F4 (SS3)", "\x1bOR\x1bOS", {F3, F4}},
      {"xterm, tmux, screen: F5 F7 F8 F9 F10", "\x1b[15~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {F5, F7, F8, F9, F10}},
      {"rxvt and VT220: F3 F4", "\x1b[13~\x1b[14~", {F3, F4}},
      {"Linux console: F3 F4 F5, then F8 as xterm", "\x1b[[C\x1b[[D\x1b[[E\x1b[19~", {F3, F4, F5, F8}},
      {"Alt as an Esc prefix", "\x1bh\x1bn\x1bX", {altKey('H'), altKey('N'), altKey('X')}},
      {"Alt as the meta bit, not UTF-8", "\xe8\xee\xf8", {altKey('H'), altKey('N'), altKey('X')}},
      {"cursor keys in both modes", "\x1b[A\x1bOB\x1b[3~", {BIOS_UP, BIOS_DOWN, BIOS_DEL}},
      {"a modified function key has no PC word", "\x1b[19;5~\x1b[1;3R" "a", {'a'}},
      {"an unknown sequence is swallowed whole", "\x1b[?1;2c\x1b[200~x", {'x'}},
      {"Enter, Backspace, Esc between letters", "a\r\x7f\x1b", {'a', BIOS_ENTER, BIOS_BACKSPACE, BIOS_ESC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

TEST(HostKeys, metaBitInsideUtf8OnlyWhereNoCharacterIsFormed) {
  // é is C3 A9: a character. E8 alone (meta-h) cannot complete one.
  EXPECT_EQ(decode("\xc3\xa9"), Keys{0x82});
  EXPECT_EQ(decode("\xe8" "a"), (Keys{altKey('H'), 'a'}));
  EXPECT_EQ(decode("\xe2\x94\x80"), Keys{0xC4});  // a box line typed: CP437 has it
  EXPECT_EQ(decode("\xe2\x82\xac"), Keys{});      // the euro sign: CP437 has none
  // An 8-bit terminal: a high byte without a letter under it is Latin-1.
  EXPECT_EQ(decode("\xe9", false), Keys{altKey('I')});
  EXPECT_EQ(decode("\xa3", false), Keys{0x9C});
}

TEST(HostKeys, aLoneEscapeWaitsForTheRestThenIsEsc) {
  HostKeyDecoder d;
  uint16_t key = 0;
  d.feed("\x1b");
  EXPECT_FALSE(d.next(key));
  EXPECT_TRUE(d.waiting());
  d.feed("[2");  // the rest arrives in pieces
  EXPECT_FALSE(d.next(key));
  d.feed("1~");
  ASSERT_TRUE(d.next(key));
  EXPECT_EQ(key, F10);

  d.feed("\x1b");
  EXPECT_FALSE(d.next(key));
  ASSERT_TRUE(d.next(key, true));  // the short wait is over
  EXPECT_EQ(key, BIOS_ESC);
  EXPECT_FALSE(d.waiting());

  d.feed("\x1bO");  // Alt-O, or the start of F1: the wait decides
  EXPECT_FALSE(d.next(key));
  ASSERT_TRUE(d.next(key, true));
  EXPECT_EQ(key, altKey('O'));
}

TEST(HostKeys, theTerminalsOwnDescriptionAddsSequences) {
  HostKeyDecoder d;
  d.addSequence("\x1b[M~", F5);  // a terminal of its own kind
  d.feed("\x1b[M~");
  uint16_t key = 0;
  ASSERT_TRUE(d.next(key));
  EXPECT_EQ(key, F5);
}

TEST(HostGlyphs, standInsArePrintableAndBoxesJoin) {
  for (int b = 0; b < 256; ++b) {
    char c = asciiStandIn(static_cast<uint8_t>(b));
    EXPECT_TRUE(c >= 32 && c < 127) << b;
  }
  struct Case {
    uint8_t cp437;
    char letter;
    char ascii;
  };
  const Case cases[] = {
      {0xC9, 'l', '+'}, {0xCD, 'q', '='}, {0xBB, 'k', '+'}, {0xBA, 'x', '|'}, {0xC8, 'm', '+'}, {0xBC, 'j', '+'},
      {0xCC, 't', '+'}, {0xB9, 'u', '+'}, {0xC4, 'q', '-'}, {0xB3, 'x', '|'}, {0xC5, 'n', '+'}, {0xDB, '0', '#'},
      {0xB0, 'h', '#'}, {0xB1, 'a', '#'}, {0x82, 0, 'e'},   {'A', 0, 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cp437));
    EXPECT_EQ(lineDrawingLetter(c.cp437), c.letter);
    EXPECT_EQ(asciiStandIn(c.cp437), c.ascii);
  }
}

}  // namespace
