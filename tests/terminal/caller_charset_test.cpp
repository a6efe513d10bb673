// The UTF-8 caller: CP437 to UTF-8 on the way out, UTF-8 to CP437 on the way
// in, the choice of charset, and the output layer's routing with it.
#include <gtest/gtest.h>

#include <string>

#include "terminal/caller_charset.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "pc/clock.h"
#include "terminal/utf8_codec.h"
#include "tests/support/door_fixture.h"

namespace {

std::string utf8Of(uint8_t byte) {
  char out[UTF8_MAX_BYTES];
  return std::string(out, static_cast<size_t>(cp437ByteToUtf8(byte, out)));
}

std::string decodeAll(const std::string& bytes) {
  Utf8Decoder d;
  std::string out;
  for (char c : bytes) {
    uint8_t got[2];
    int n = d.feed(static_cast<uint8_t>(c), got);
    out.append(reinterpret_cast<const char*>(got), static_cast<size_t>(n));
  }
  return out;
}

TEST(Utf8Codec, cp437BytesAndTheirUtf8Forms) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0xC4, "\u2500"}, {0xB3, "\u2502"}, {0xDA, "\u250C"}, {0xC9, "\u2554"}, {0xCD, "\u2550"},
      {0xBB, "\u2557"}, {0xBA, "\u2551"}, {0xC8, "\u255A"}, {0xBC, "\u255D"}, {0xCE, "\u256C"},  // boxes
      {0xB0, "\u2591"}, {0xB1, "\u2592"}, {0xB2, "\u2593"}, {0xDB, "\u2588"}, {0xDC, "\u2584"},
      {0xDF, "\u2580"}, {0xFE, "\u25A0"},                                                        // blocks
      {0x80, "\u00C7"}, {0x81, "\u00FC"}, {0x82, "\u00E9"}, {0x8E, "\u00C4"}, {0x99, "\u00D6"},
      {0xA4, "\u00F1"}, {0xE1, "\u00DF"}, {0xE3, "\u03C0"}, {0x9E, "\u20A7"}, {0xFF, "\u00A0"},
      {'A', "A"},       {' ', " "},       {'~', "~"},
      {0x00, std::string(1, '\0').c_str()}, {0x07, "\a"}, {0x08, "\b"}, {0x0A, "\n"}, {0x0C, "\f"},
      {0x0D, "\r"},     {0x1A, "\x1a"},   {0x1B, "\x1b"}, {0x01, "\x01"}, {0x1F, "\x1f"}, {0x7F, "\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << static_cast<int>(c.byte));
    EXPECT_EQ(utf8Of(c.byte), c.byte == 0 ? std::string(1, '\0') : std::string(c.utf8));
  }
  // Every byte from 80h up is a character of its own and comes back as itself.
  for (int b = 0x80; b <= 0xFF; ++b) {
    SCOPED_TRACE(b);
    std::string u = utf8Of(static_cast<uint8_t>(b));
    EXPECT_GE(u.size(), 2u);
    EXPECT_EQ(decodeAll(u), std::string(1, static_cast<char>(b)));
  }
}

TEST(Utf8Codec, invalidAndUnmappableInputArrivesAsQuestionMarks) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\xC3\xA9", "\x82"},                  // é
      {"\x80", "?"},                         // a continuation byte alone
      {"\xC3" "A", "?A"},                    // cut short by a letter, which still counts
      {"\xC3\xC3\xA9", "?\x82"},             // cut short by a new sequence
      {"\xE2\x94" "\r", "?\r"},
      {"\xC0\xAF", "??"},                    // C0 is never used; AF is then alone
      {"\xE0\x80\xAF", "?"},                 // over-long "/"
      {"\xF0\x82\x82\xAC", "?"},             // over-long euro
      {"\xED\xA0\x80", "?"},                 // a surrogate
      {"\xF4\x90\x80\x80", "?"},             // past U+10FFFF
      {"\xF5\x80", "??"}, {"\xFF", "?"},
      {"\xF0\x9F\x98\x80" "x", "?x"},        // an emoji: no CP437 form
      {"\xE2\x82\xAC", "?"},                 // the euro sign: none either
      {"\xE2\x98\xBA", "?"},                 // the PC's smiley glyph is Ctrl-A: never sent as one
      {"\xE2\x8C\x82", "?"},                 // nor the house as DEL
      {"\xC2\x85", "?"},                     // a C1 control
      {"abc\x1b[A", "abc\x1b[A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decodeAll(c.in), c.out);
  }
}

class CallerCharsetTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    remoteCaller(true);
    callerCharset = CallerCharset::Utf8;
  }

  // Every key the caller's bytes so far give.
  std::string keys() {
    std::string out;
    delayMs(1);  // the line delivers what was typed
    while (callerByteWaiting()) {
      uint16_t k = pollRemoteKey();
      if (k) out += static_cast<char>(k);
    }
    return out;
  }
};

TEST_F(CallerCharsetTest, sequencesSplitAcrossReadsAtEveryByte) {
  const std::string typed = "\xC3\xA9\xE2\x94\x80\xC3\x9F" "A\xE2\x82\xAC";  // é ─ ß A €
  const std::string expected = "\x82\xC4\xE1" "A?";
  for (size_t cut = 0; cut <= typed.size(); ++cut) {
    SCOPED_TRACE(cut);
    pc->callerTypes(typed.substr(0, cut));
    std::string got = keys();
    pc->callerTypes(typed.substr(cut));
    got += keys();
    EXPECT_EQ(got, expected);
  }
}

TEST_F(CallerCharsetTest, outputIsConvertedForTheCallerOnly) {
  printText("\xC9\xCD\xBB caf\x82");
  // The sysop's screen holds the PC's own bytes.
  EXPECT_EQ(pc->localRow(0).substr(0, 8), "\xC9\xCD\xBB caf\x82");
  printAnsi("\x1b[1;31;40m\xDB\x1b[2J");
  printChar(0xB0);
  setColour(14);
  clearScreen();
  newLine();
  eraseChars(1);
  EXPECT_EQ(pc->takeCallerBytes(),
            "\u2554\u2550\u2557 caf\u00E9" "\x1b[1;31;40m\u2588\x1b[2J" "\u2591" "\x1b[1;33;40m" "\x1b[2J\x1b[H" "\r\n\b \b");
}

TEST_F(CallerCharsetTest, longTextsAreConvertedWhole) {
  std::string text(1000, '\xC4');
  text += "end";
  printText(text.c_str());
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "\u2500";
  EXPECT_EQ(pc->takeCallerBytes(), expected + "end");
}

TEST_F(CallerCharsetTest, cp437CallersGetTheBytesAsTheyAre) {
  callerCharset = CallerCharset::Cp437;
  printText("\xC9\xCD\xBB");
  printChar(0xB0);
  EXPECT_EQ(pc->takeCallerBytes(), "\xC9\xCD\xBB\xB0");
  pc->callerTypes("\xC3\xA9");
  EXPECT_EQ(keys(), "\xC3\xA9");
}

TEST(CallerCharsetChoice, hostWordsAndEnvironment) {
  struct Case {
    std::vector<const char*> words;
    const char* environment;
    int rc;
    CallerCharset charset;
  };
  const Case cases[] = {
      {{}, nullptr, 0, CallerCharset::Cp437},
      {{"CHARSET:UTF8"}, nullptr, 0, CallerCharset::Utf8},
      {{"PORT:3F8:4", "charset:utf-8"}, nullptr, 0, CallerCharset::Utf8},  // either place
      {{"PORT:3F8:4"}, "UTF8", 0, CallerCharset::Utf8},
      {{}, "utf8", 0, CallerCharset::Utf8},
      {{}, "", 0, CallerCharset::Cp437},
      {{"CHARSET:CP437"}, "UTF8", 0, CallerCharset::Cp437},                // the word wins
      {{"CHARSET:KOI8"}, nullptr, 7, CallerCharset::Cp437},
      {{"CHARSET:"}, nullptr, 7, CallerCharset::Cp437},
      {{}, "latin1", 7, CallerCharset::Cp437},
      {{"CHARSETS"}, nullptr, 0, CallerCharset::Cp437},                    // not the word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.words.empty() ? "-" : c.words.back()) << " "
                                    << (c.environment ? c.environment : "unset"));
    EXPECT_EQ(selectCallerCharset(c.words.data(), static_cast<int>(c.words.size()), c.environment), c.rc);
    EXPECT_EQ(callerCharset, c.charset);
  }
  resetCallerCharset();
}

}  // namespace
