// Drop-file readers: every field of each kind and layout, the cases where a
// BBS's file differs in one line or byte, and the files that must be refused.
// Each test writes its drop files into a scratch directory of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "door/caller_info.h"
#include "door/drop_files.h"
#include "door/session_clock.h"
#include "tests/support/door_fixture.h"
#include "tests/support/pcboard_image.h"
#include "door/msbin.h"
#include "pc/clock.h"
#include "pc/files.h"

namespace {

namespace fs = std::filesystem;

// A fresh door on a simulated PC whose clock stands at LOGON_CLOCK, so that
// the logon time a text drop file takes from the clock is known exactly; the
// seconds are there to show that they are dropped, not rounded.
const DosTime LOGON_CLOCK = {13, 47, 59};
// Must match the hour and minute of LOGON_CLOCK. Its 59 seconds make the two rules tell apart:
// dropping them gives 13:47, rounding would give 13:48.
const char LOGON_TEXT[] = "13:47";

class DropFileFixture : public DoorFixture {
 protected:
  // The base set-up runs first, so that the PC put in here is the one that stays. The door's clock
  // is started after that, because its start time must come from LOGON_CLOCK for expectClockTime
  // to hold.
  void SetUp() override {
    DoorFixture::SetUp();
    pc = std::make_unique<SimPc>(DosDate{2026, 12, 22}, LOGON_CLOCK);
    clockStart();
    dir_ = scratch;
  }

  // Writes `bytes` as file `name` in the scratch directory; returns its path.
  std::string write(const char* name, const std::string& bytes) {
    // A second write under the same name replaces the first, so table tests can reuse one name row
    // after row. Binary mode matters: the tests count on CR LF, a lone LF, 1Ah and zero bytes
    // reaching the disk unchanged.
    const std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Builds the path and creates nothing, so the name must be one that the same test has not
  // written before.
  std::string missing(const char* name) { return (dir_ / name).string(); }

  fs::path dir_;
};

// The logon time of a text drop file is the door's start, as HH:MM.
void expectClockTime(const char* t) { EXPECT_STREQ(t, LOGON_TEXT); }

// ---------------------------------------------------------------------------
// PCBoard system file

// A current-layout file as the BBS writes it; the colon of the event time
// "23:30" lands on offset 114 and marks the layout.
PcbImage currentLayout() {
  PcbImage p;
  p.text(PCB_DISPLAY, "-1").text(PCB_PRINTER, " 0").text(PCB_PAGE_BELL, "-1").text(PCB_CALLER_ALARM, " 0");
  // Speeds and flags go in as text, but the user record number is a binary word. Minutes left and
  // credit are words as well, and the node is a single binary byte.
  p.text(PCB_ERROR_CORRECTED, "-1")
      .text(PCB_GRAPHICS, "Y")
      .text(PCB_DTE_SPEED, "38400")
      .text(PCB_CONNECT_SPEED, "14400")
      .word(PCB_USER_RECORD, 1234);
  // The text at offset 40 has no field check of its own; it is covered by the comparison of the
  // whole copy with the image in currentLayoutFillsEveryField.
  p.text(PCB_FIRST_NAME, "JOHN").text(40, "SECRET").text(PCB_LOGON_TIME, "13:45").word(PCB_CREDIT, 10);
  p.text(PCB_USER_NAME, "JOHN Q SMITH").word(PCB_MINUTES_LEFT, 47).byte(PCB_NODE, 3).text(PCB_EVENT_TIME, "23:30");
  p.text(PCB_EVENT_ACTIVE, "-1").text(PCB_EVENT_SLIDE, " 0").text(PCB_COM_PORT, "2");
  return p;
}

// An older-layout file: no colon at 114; 2700 seconds (MBF 00 C0 28 8C).
PcbImage olderLayout() {
  PcbImage p;
  p.text(PCB_DISPLAY, " 0").text(PCB_PRINTER, "-1").text(PCB_PAGE_BELL, " 0").text(PCB_CALLER_ALARM, "-1");
  // This layout has its own offsets for the speed, both names and the graphics flag, hence the
  // separate PCB_OLD_ names. The four flags set above sit at the same offsets in both layouts and
  // have the opposite values here.
  p.text(PCB_OLD_CONNECT_SPEED, "2400")
      .text(PCB_OLD_USER_NAME, "MARY ANN JONES")
      .text(PCB_OLD_FIRST_NAME, "MARY")
      .text(PCB_OLD_GRAPHICS, "-1");
  // The explicit length 4 is needed because the real begins with a zero byte: built from the bare
  // literal, the string would end before its first byte. The 2700 seconds must come out as 45
  // minutes.
  p.word(PCB_OLD_USER_RECORD, 77)
      .text(PCB_OLD_SECONDS_ALLOWED, std::string("\x00\xC0\x28\x8C", 4))
      .text(PCB_OLD_LOGON_TIME, "09:15");
  // A lone "-" is enough to mark error correction here, where currentLayout writes "-1".
  p.word(PCB_OLD_CREDIT, 5).text(PCB_OLD_ERROR_CORRECTED, "-");
  return p;
}

class DropFilePcboard : public DropFileFixture {};

TEST_F(DropFilePcboard, currentLayoutFillsEveryField) {
  const PcbImage image = currentLayout();
  ASSERT_EQ(readPcboardSys(write("PCBOARD.SYS", image.bytes).c_str()), DOOR_READY);
  const CallerInfo& c = callerInfo;
  EXPECT_EQ(c.dropKind, DropFileKind::PcboardSys);
  EXPECT_FALSE(c.pcboardOldLayout);
  EXPECT_TRUE(callerTerminal.displayOn);
  EXPECT_FALSE(c.printerOn);
  EXPECT_TRUE(c.pageBellOn);
  EXPECT_FALSE(c.callerAlarmOn);
  EXPECT_TRUE(c.errorCorrected);
  EXPECT_TRUE(callerTerminal.ansi);
  // currentLayout sets no control flag of its own, so control is allowed here by the graphics
  // character Y alone. The first row of graphicsAndNodeBytes pins the same rule.
  EXPECT_TRUE(callerTerminal.ansiControl);
  EXPECT_STREQ(c.dteSpeed, "38400");
  EXPECT_STREQ(c.connectSpeed, "14400");
  EXPECT_EQ(c.userRecordNumber, 1234);
  EXPECT_STREQ(c.logonTime, "13:45");
  EXPECT_EQ(c.creditMinutes, 10);
  EXPECT_STREQ(c.userName, "JOHN Q SMITH");
  EXPECT_EQ(c.minutesLeftAtStart, 47);
  // The node is the number 3 in the file and text in callerInfo, so this also checks the
  // conversion to digits.
  EXPECT_STREQ(c.nodeNumber, "3");
  EXPECT_STREQ(c.eventTime, "23:30");
  EXPECT_TRUE(c.eventActive);
  EXPECT_FALSE(c.eventSlide);
  EXPECT_EQ(c.comPort, 2);
  EXPECT_FALSE(c.textDropFile);
  // The copy must hold the file byte for byte, fields the door does not interpret included, since
  // it is what goes back to the BBS. The string below is built with a length so that zero bytes
  // are compared too.
  EXPECT_EQ(pcboardCopy.length, PCBOARD_COPY_SIZE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pcboardCopy.bytes), PCBOARD_COPY_SIZE), image.bytes);
}

TEST_F(DropFilePcboard, olderLayoutFillsEveryField) {
  ASSERT_EQ(readPcboardSys(write("PCBOARD.SYS", olderLayout().bytes).c_str()), DOOR_READY);
  const CallerInfo& c = callerInfo;
  EXPECT_TRUE(c.pcboardOldLayout);
  EXPECT_FALSE(callerTerminal.displayOn);
  EXPECT_TRUE(c.printerOn);
  EXPECT_FALSE(c.pageBellOn);
  EXPECT_TRUE(c.callerAlarmOn);
  EXPECT_STREQ(c.connectSpeed, "2400");
  // olderLayout sets no port, so 1 is what a caller with a numeric speed gets. The local speeds in
  // the next test give 0 instead.
  EXPECT_EQ(c.comPort, 1);
  EXPECT_STREQ(c.userName, "MARY ANN JONES");
  EXPECT_TRUE(callerTerminal.ansi);
  EXPECT_TRUE(callerTerminal.ansiControl);
  EXPECT_EQ(c.userRecordNumber, 77);
  // The 2700 seconds divided by 60. This layout fills minutesAllowed, while the current one fills
  // minutesLeftAtStart, so code that needs the time must know which layout was read.
  EXPECT_EQ(c.minutesAllowed, 45);
  EXPECT_STREQ(c.logonTime, "09:15");
  EXPECT_EQ(c.creditMinutes, 5);
  EXPECT_TRUE(c.errorCorrected);
  // Not in this layout: defaults stay.
  EXPECT_STREQ(c.nodeNumber, "  ");
  EXPECT_STREQ(c.dteSpeed, "");
  EXPECT_STREQ(c.eventTime, "");
  EXPECT_FALSE(c.eventActive);
}

TEST_F(DropFilePcboard, olderLayoutLocalSpeedCompletesToLocal) {
  // The field is too short for the whole word. "Loca" is cut after four characters and "L   " has
  // just the first letter, yet both must give the full "Local" and port 0.
  const char* const speeds[] = {"Loca", "L   "};
  for (const char* speed : speeds) {
    SCOPED_TRACE(speed);
    // The reset clears what the previous pass stored, so an old value cannot satisfy the checks,
    // and lets go of the file that the previous read kept open and locked.
    resetCallerInfo();
    ASSERT_EQ(readPcboardSys(write("PCBOARD.SYS", olderLayout().text(PCB_OLD_CONNECT_SPEED, speed).bytes).c_str()),
              DOOR_READY);
    EXPECT_STREQ(callerInfo.connectSpeed, "Local");
    EXPECT_EQ(callerInfo.comPort, 0);
  }
}

// Known MBF encodings of the seconds allowed, to seconds and to minutes.
struct MsbinCase {
  uint8_t bytes[4];
  const char* value;
  // What msbinToInt must return: the fraction is cut toward zero, so 59.99 gives 59 and -150.5
  // gives -150, and values outside 32 bits stop at the nearest limit.
  int32_t seconds;
  // The whole seconds divided by 60, again toward zero, then limited to 16 bits. 119 seconds give
  // 1, and -150 give -2 rather than -3. INT32_MAX seconds are 35791394 minutes, which become
  // 32767.
  int16_t minutes;
};
const MsbinCase kMsbin[] = {
    {{0x00, 0x00, 0x61, 0x8C}, "3600.0", 3600, 60},
    {{0x00, 0xC0, 0x28, 0x8C}, "2700.0", 2700, 45},
    {{0x00, 0x00, 0x00, 0x00}, "0.0", 0, 0},
    {{0x12, 0x34, 0x56, 0x00}, "exponent 0 is zero", 0, 0},
    {{0x00, 0x00, 0x00, 0x81}, "1.0", 1, 0},
    {{0x00, 0x00, 0x00, 0x80}, "0.5", 0, 0},
    {{0xC3, 0xF5, 0x6F, 0x86}, "59.99", 59, 0},
    {{0x00, 0x80, 0x6F, 0x87}, "119.75", 119, 1},
    {{0x00, 0x80, 0x96, 0x88}, "-150.5 toward zero", -150, -2},
    {{0x00, 0xC0, 0x28, 0x91}, "86400.0", 86400, 1440},
    {{0x00, 0x00, 0x80, 0xA0}, "-2^31 exactly", INT32_MIN, INT16_MIN},
    {{0x00, 0x00, 0x00, 0xA0}, "2^31 clamped", INT32_MAX, INT16_MAX},
    {{0xFF, 0xFF, 0xFF, 0xFF}, "huge negative clamped", INT32_MIN, INT16_MIN},
};

TEST_F(DropFilePcboard, secondsAllowedFromBinaryFormatReal) {
  for (const MsbinCase& m : kMsbin) {
    SCOPED_TRACE(m.value);
    // The conversion is checked by itself first and then through the reader, so a failure shows
    // whether the real or the division into minutes went wrong.
    EXPECT_EQ(msbinToInt(m.bytes), m.seconds);
    resetCallerInfo();
    // Built with a length because several of these reals contain zero bytes, which would otherwise
    // end the string early.
    const std::string real(reinterpret_cast<const char*>(m.bytes), 4);
    ASSERT_EQ(readPcboardSys(write("PCBOARD.SYS", olderLayout().text(PCB_OLD_SECONDS_ALLOWED, real).bytes).c_str()),
              DOOR_READY);
    EXPECT_EQ(callerInfo.minutesAllowed, m.minutes);
  }
}

// The 25-byte name field (offset 84) read as at most three pieces.
TEST_F(DropFilePcboard, nameFieldPieces) {
  struct NameCase {
    std::string field;
    const char* userName;
  };
  // A blank follows the first and the second piece even when nothing comes after it, so "JOHN
  // SMITH" gains one and "SYSOP" two. A fourth word is dropped: "ANNA B C DEAN" loses DEAN. Two
  // blanks in a row enclose an empty piece, which counts, so "JOHN  SMITH" is complete with three.
  // Names of 24 and 25 characters come back with no blank added.
  const NameCase cases[] = {
      {"JOHN Q SMITH", "JOHN Q SMITH"},
      {"JOHN SMITH", "JOHN SMITH "},
      {"SYSOP", "SYSOP  "},
      {"ANNA B C DEAN", "ANNA B C"},
      {"JOHN  SMITH", "JOHN  SMITH"},
      {"ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUVWX"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {"J\x9AR\xFF\x01 M\x81LLER", "J\x9AR\xFF\x01 M\x81LLER "},
  };
  for (const NameCase& n : cases) {
    SCOPED_TRACE(n.field);
    resetCallerInfo();
    // The field is filled with 25 blanks before the name goes in. Without that, a short name such
    // as "SYSOP" would be followed by the rest of "JOHN Q SMITH" from the base image.
    ASSERT_EQ(readPcboardSys(
                  write("PCBOARD.SYS",
                        currentLayout().text(PCB_USER_NAME, std::string(25, ' ')).text(PCB_USER_NAME, n.field).bytes)
                      .c_str()),
              DOOR_READY);
    EXPECT_STREQ(callerInfo.userName, n.userName);
  }
}

// The graphics character (11) and the control flag (128); the node byte (111).
TEST_F(DropFilePcboard, graphicsAndNodeBytes) {
  struct GraphicsCase {
    char graphics, control;
    bool ansi, ansiControl;
  };
  // Only Y turns ANSI on; the digit 7 counts as no graphics. The last row shows that the control
  // flag works alone: N with "1" allows control sequences although ansi stays false.
  const GraphicsCase graphics[] = {
      {'Y', ' ', true, true}, {'N', ' ', false, false}, {'7', ' ', false, false}, {'N', '1', false, true}};
  for (const GraphicsCase& g : graphics) {
    // Starting from an empty string makes both additions append a character; the two chars by
    // themselves would be added as integers.
    SCOPED_TRACE(std::string() + g.graphics + g.control);
    resetCallerInfo();
    const PcbImage image = currentLayout().byte(PCB_GRAPHICS, g.graphics).byte(PCB_ANSI_CONTROL, g.control);
    ASSERT_EQ(readPcboardSys(write("PCBOARD.SYS", image.bytes).c_str()), DOOR_READY);
    EXPECT_EQ(callerTerminal.ansi, g.ansi);
    EXPECT_EQ(callerTerminal.ansiControl, g.ansiControl);
  }
  struct OldGraphicsCase {
    uint16_t word;
    bool ansi;
  };
  // A word is stored low byte first, so 0x312D puts 2Dh, the minus sign, ahead of 31h, the digit
  // 1. 0x0037 starts with the digit 7, which is not the true flag of this layout.
  const OldGraphicsCase oldGraphics[] = {{0x312D /* "-1" */, true}, {0x3020 /* " 0" */, false}, {0x0037, false}};
  for (const OldGraphicsCase& g : oldGraphics) {
    SCOPED_TRACE(g.word);
    resetCallerInfo();
    ASSERT_EQ(readPcboardSys(write("PCBOARD.SYS", olderLayout().word(PCB_OLD_GRAPHICS, g.word).bytes).c_str()),
              DOOR_READY);
    EXPECT_EQ(callerTerminal.ansi, g.ansi);
    // Control follows graphics here. The rows set no separate flag, unlike the current layout,
    // where control can be allowed without ANSI.
    EXPECT_EQ(callerTerminal.ansiControl, g.ansi);
  }
  struct NodeCase {
    // The byte is written out in decimal without padding. Node 0 gives "0", which stays distinct
    // from the two blanks left when the layout has no node.
    uint8_t value;
    const char* node;
  };
  // A node above 99 is cut to the field's two characters, never overrun.
  const NodeCase nodes[] = {{0, "0"}, {7, "7"}, {12, "12"}, {200, "20"}};
  for (const NodeCase& n : nodes) {
    SCOPED_TRACE(n.value);
    resetCallerInfo();
    ASSERT_EQ(readPcboardSys(write("PCBOARD.SYS", currentLayout().byte(PCB_NODE, n.value).bytes).c_str()), DOOR_READY);
    EXPECT_STREQ(callerInfo.nodeNumber, n.node);
  }
}

// The copy keeps the file open, locked against everyone and positioned at its
// start for the write-back, until the door lets it go.
TEST_F(DropFilePcboard, fileStaysLockedUntilReleased) {
  const std::string path = write("PCBOARD.SYS", currentLayout().bytes);
  ASSERT_EQ(readPcboardSys(path.c_str()), DOOR_READY);
  // An assertion rather than an expectation, because the next two lines dereference the pointer.
  ASSERT_NE(pcboardCopy.file, nullptr);
  EXPECT_TRUE(pcboardCopy.file->isOpen());
  // Reading has moved the position to the end of the data, so the reader must rewind. Otherwise
  // the write-back would add to the file instead of replacing its contents.
  EXPECT_EQ(pcboardCopy.file->tell(), 0);
  // The same open is tried twice with equal access and sharing. The reset between the two is the
  // one thing that changes, so the second success shows that resetCallerInfo closes the file.
  DosFile other;
  EXPECT_FALSE(other.open(path.c_str(), DosAccess::ReadWrite, DosShare::DenyAll));
  resetCallerInfo();
  EXPECT_TRUE(other.open(path.c_str(), DosAccess::ReadWrite, DosShare::DenyAll));
}

// A file cut short keeps the count read, so that only those bytes go back.
TEST_F(DropFilePcboard, shortFileKeepsOnlyTheBytesRead) {
  // The cut at 130 lies beyond the name and port fields, so both must still read correctly and the
  // file is accepted, although it is shorter than PCBOARD_COPY_SIZE.
  const std::string shortFile = currentLayout().bytes.substr(0, 130);
  ASSERT_EQ(readPcboardSys(write("PCBOARD.SYS", shortFile).c_str()), DOOR_READY);
  EXPECT_EQ(pcboardCopy.length, 130);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pcboardCopy.bytes), 130), shortFile);
  // The rest of the buffer must be zero, not bytes left from an earlier read.
  for (int i = 130; i < PCBOARD_COPY_SIZE; ++i) EXPECT_EQ(pcboardCopy.bytes[i], 0) << i;
  EXPECT_STREQ(callerInfo.userName, "JOHN Q SMITH");
  EXPECT_EQ(callerInfo.comPort, 2);
}

TEST_F(DropFilePcboard, refusedFiles) {
  struct RefusedCase {
    const char* what;
    bool exists;
    // Written to disk when `exists` is true; the missing-file row leaves it empty and unused. An
    // empty file differs from a missing one: it opens, then is refused as unusable.
    std::string bytes;
    int result;
  };
  const RefusedCase cases[] = {
      {"missing file", false, "", DOOR_CANNOT_OPEN},
      {"empty file", true, "", DOOR_UNUSABLE},
      {"blanks in 9-28", true, currentLayout().text(PCB_BLANK_CHECK, std::string(PCB_BLANK_CHECK_WIDTH, ' ')).bytes,
       DOOR_UNUSABLE},
      {"empty first name", true, currentLayout().text(PCB_FIRST_NAME, std::string(15, ' ')).bytes, DOOR_UNUSABLE},
      {"older layout, empty first name", true, olderLayout().text(PCB_OLD_FIRST_NAME, std::string(15, ' ')).bytes,
       DOOR_UNUSABLE},
  };
  for (const RefusedCase& r : cases) {
    SCOPED_TRACE(r.what);
    resetCallerInfo();
    // The missing file has a name of its own, so that a PCBOARD.SYS written by another row cannot
    // be found in its place.
    const std::string path = r.exists ? write("PCBOARD.SYS", r.bytes) : missing("NOPCB.SYS");
    EXPECT_EQ(readPcboardSys(path.c_str()), r.result);
    EXPECT_EQ(pcboardCopy.file, nullptr);  // nothing left open or locked
  }
}

// ---------------------------------------------------------------------------
// Text drop files

using Lines = std::vector<std::string>;

// The lines joined with `eol` after each, optionally closed by a 1Ah byte.
std::string textFile(const Lines& lines, const char* eol = "\r\n", bool eofByte = false) {
  std::string s;
  for (const std::string& l : lines) s += l + eol;
  // Comes after the last line's own end, as a separate byte on a new line. The case where it
  // follows the text directly is built by hand in endByteOnlyDroppedAtTheVeryEnd.
  if (eofByte) s += '\x1A';
  return s;
}

Lines doorSys52() {
  Lines l = {"COM1:", "2400", "8", "3", "19200", "Y", "N", "Y", "N", "JOHN Q PUBLIC", "SPRINGFIELD, USA",
             "555-1212", "555-1212", "SECRET", "110", "42", "01/01/26", "3600", "60", "GR", "23", "Y", "", "",
             "12/31/26", "1234", "Y", "0", "0", "0", "9999", "01/01/26", "C:\\BBS\\", "C:\\BBS\\", "SYSOP",
             "SYSOP", "00:05", "Y", "Y", "Y", "0", "0", "00:00"};
  l.resize(52, "0");
  return l;
}

Lines dorinfoDef() {
  return {"MY BBS", "SYSOP", "NAME", "COM2", "9600 BAUD,N,8,1", "0", "JOHN", "PUBLIC", "SPRINGFIELD, USA", "2",
          "100", "45"};
}

Lines callinfoBbs() {
  Lines l = {"JOHN Q PUBLIC", "3", "SPRINGFIELD, USA", "110", "60", "COLOR", "SECRET", "1234"};
  l.resize(26, "0");
  const Lines tail = {"1", "x", "REMOTE", "COM2", "x", "19200", "x", "Y", "x", "x", "4", "x"};
  l.insert(l.end(), tail.begin(), tail.end());
  return l;
}

class DropFileText : public DropFileFixture {
 protected:
  // Reads `bytes` as a drop file of `kind`; the result code.
  int read(DropFileKind kind, const std::string& bytes) {
    // The reader is given just a path and takes the layout from callerInfo, so the kind must be
    // set before the call, and after any reset the test makes.
    callerInfo.dropKind = kind;
    return readTextDropFile(write("DROP.TXT", bytes).c_str());
  }

  // A table row: the base file with some lines replaced (1-based) and
  // optionally cut after `keep` lines, then the fields it must give.
  struct LineCase {
    const char* what;
    std::vector<std::pair<int, std::string>> lines;
    // A plain function pointer, so the lambdas in the tables cannot capture anything. They look at
    // the global callerInfo and callerTerminal, which runCases has filled just before.
    void (*check)();
    // Zero leaves the file at full length.
    size_t keep = 0;
  };
  void runCases(DropFileKind kind, const Lines& base, const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
      SCOPED_TRACE(c.what);
      resetCallerInfo();
      Lines l = base;
      // Line numbers count from 1 as in the layouts, hence the minus one. They must lie within the
      // base file, since the index is not checked. Replacing comes before cutting, so a row that
      // changes a line beyond `keep` would lose that change.
      for (const auto& [line, text] : c.lines) l[line - 1] = text;
      if (c.keep) l.resize(c.keep);
      // A failed assertion leaves runCases at once, so the remaining rows of that table are not
      // run. Failed expectations inside check() let the loop go on.
      ASSERT_EQ(read(kind, textFile(l)), DOOR_READY);
      c.check();
    }
  }
};

// The fields of DOOR.SYS lines 1-31, common to both lengths.
void expectDoorSysFields() {
  const CallerInfo& c = callerInfo;
  EXPECT_EQ(c.comPort, 1);
  EXPECT_STREQ(c.connectSpeed, "2400");
  EXPECT_STREQ(c.nodeNumber, "3");
  EXPECT_STREQ(c.dteSpeed, "19200");
  EXPECT_TRUE(callerTerminal.displayOn);
  EXPECT_FALSE(c.printerOn);
  EXPECT_TRUE(c.pageBellOn);
  EXPECT_FALSE(c.callerAlarmOn);
  EXPECT_STREQ(c.userName, "JOHN Q PUBLIC");
  EXPECT_STREQ(c.city, "SPRINGFIELD, USA");
  EXPECT_STREQ(c.securityText, "110");
  EXPECT_EQ(c.minutesLeftAtStart, 60);
  EXPECT_TRUE(callerTerminal.ansi);
  EXPECT_TRUE(callerTerminal.ansiControl);
  EXPECT_EQ(c.userRecordNumber, 1234);
  EXPECT_TRUE(c.textDropFile);
  expectClockTime(c.logonTime);
}

// Both lengths, written the DOS way and the Linux way, with and without 1Ah.
TEST_F(DropFileText, doorSysBothLengthsAndLineEnds) {
  const char* const eols[] = {"\r\n", "\n"};
  for (size_t length : {52u, 31u}) {
    for (const char* eol : eols) {
      for (bool eofByte : {false, true}) {
        SCOPED_TRACE(testing::Message() << length << " lines, " << (eol[0] == '\r' ? "CR LF" : "LF")
                                        << (eofByte ? ", 1Ah" : ""));
        resetCallerInfo();
        Lines l = doorSys52();
        l.resize(length);
        ASSERT_EQ(read(DropFileKind::DoorSys, textFile(l, eol, eofByte)), DOOR_READY);
        expectDoorSysFields();
        // The short form ends before the line that gives error correction, so the flag stays false
        // there. This also shows that the reset cleared the true value left by a 52-line pass.
        EXPECT_EQ(callerInfo.errorCorrected, length == 52);
      }
    }
  }
}

// A DOS file that has one lone LF and one lone CR: the LF ends its line, the
// CR stays in its line.
TEST_F(DropFileText, loneLfEndsLineLoneCrStays) {
  Lines l = doorSys52();
  l[10] = "SPRING\rFIELD";
  std::string bytes = textFile(l);
  const std::string name = "JOHN Q PUBLIC\r\n";
  // Takes the CR out of one line end in a file that otherwise uses CR LF, so the reader cannot
  // settle the line-end style once for the whole file.
  bytes.replace(bytes.find(name), name.size(), "JOHN Q PUBLIC\n");
  ASSERT_EQ(read(DropFileKind::DoorSys, bytes), DOOR_READY);
  EXPECT_STREQ(callerInfo.userName, "JOHN Q PUBLIC");
  EXPECT_STREQ(callerInfo.city, "SPRING\rFIELD");
  EXPECT_EQ(callerInfo.minutesLeftAtStart, 60);
  EXPECT_TRUE(callerInfo.errorCorrected);
}

// Some writers end the file with 1Ah straight after the last line's text; a
// 1Ah elsewhere is data.
TEST_F(DropFileText, endByteOnlyDroppedAtTheVeryEnd) {
  Lines l = doorSys52();
  l.resize(11);
  std::string bytes = textFile(l);
  bytes.replace(bytes.size() - 2, 2, "\x1A");
  ASSERT_EQ(read(DropFileKind::DoorSys, bytes), DOOR_READY);
  EXPECT_STREQ(callerInfo.city, "SPRINGFIELD, USA");
  resetCallerInfo();
  // Now two 1Ah bytes end the file. The last is dropped as the end mark and the one before it
  // stays as part of the city.
  bytes.insert(bytes.size() - 1, "\x1A");
  ASSERT_EQ(read(DropFileKind::DoorSys, bytes), DOOR_READY);
  EXPECT_STREQ(callerInfo.city, "SPRINGFIELD, USA\x1A");
}

TEST_F(DropFileText, doorSysLineCases) {
  // The minutes rows go through two limits in turn. At most five characters are read, so "123456"
  // becomes 12345, and then the value is held to 16 bits, so "99999" becomes 32767. A sign is
  // accepted, and an empty line gives 0.
  runCases(DropFileKind::DoorSys, doorSys52(),
           {
               {"COM0: is local and skips the speed line", {{1, "COM0:"}},
                [] {
                  EXPECT_EQ(callerInfo.comPort, 0);
                  EXPECT_STREQ(callerInfo.connectSpeed, "Local");
                  EXPECT_STREQ(callerInfo.nodeNumber, "3");
                }},
               {"empty minutes line", {{19, ""}}, [] { EXPECT_EQ(callerInfo.minutesLeftAtStart, 0); }},
               {"minutes with blanks", {{19, "  45"}}, [] { EXPECT_EQ(callerInfo.minutesLeftAtStart, 45); }},
               {"negative minutes", {{19, "-5"}}, [] { EXPECT_EQ(callerInfo.minutesLeftAtStart, -5); }},
               {"minutes stop at a non-digit", {{19, "12abc"}}, [] { EXPECT_EQ(callerInfo.minutesLeftAtStart, 12); }},
               {"minutes read from five characters", {{19, "123456"}},
                [] { EXPECT_EQ(callerInfo.minutesLeftAtStart, 12345); }},
               {"minutes beyond 16 bits clamp", {{19, "99999"}},
                [] { EXPECT_EQ(callerInfo.minutesLeftAtStart, 32767); }},
               {"NG is no ANSI; line 39 still allows control", {{20, "NG"}},
                [] {
                  EXPECT_FALSE(callerTerminal.ansi);
                  EXPECT_TRUE(callerTerminal.ansiControl);
                }},
               {"7E and no control", {{20, "7E"}, {39, "N"}},
                [] {
                  EXPECT_FALSE(callerTerminal.ansi);
                  EXPECT_FALSE(callerTerminal.ansiControl);
                }},
               {"over-long name is cut", {{10, std::string(40, 'N')}},
                [] { EXPECT_STREQ(callerInfo.userName, std::string(25, 'N').c_str()); }},
               {"name bytes of any value", {{10, "J\x9AR\x1A\xFF\x01"}},
                [] { EXPECT_STREQ(callerInfo.userName, "J\x9AR\x1A\xFF\x01"); }},
               {"a line beyond the read buffer reads as empty", {{10, std::string(5000, 'A')}},
                [] {
                  // The name still gets the first 25 characters of the long line, but the fields
                  // after it are lost: city is empty and minutes are 0, and the read succeeds all
                  // the same.
                  EXPECT_STREQ(callerInfo.userName, std::string(25, 'A').c_str());
                  EXPECT_STREQ(callerInfo.city, "");
                  EXPECT_EQ(callerInfo.minutesLeftAtStart, 0);
                }},
               {"a file cut after line 12", {},
                [] {
                  EXPECT_STREQ(callerInfo.city, "SPRINGFIELD, USA");
                  EXPECT_EQ(callerInfo.minutesLeftAtStart, 0);
                  EXPECT_EQ(callerInfo.userRecordNumber, 0);
                },
                12},
               // Exact lines are stepped over by width: one blank too many
               // moves every later field by a character.
               {"port line of six characters shifts", {{1, "COM1: "}},
                [] {
                  EXPECT_EQ(callerInfo.comPort, 1);
                  EXPECT_STREQ(callerInfo.connectSpeed, "");
                  EXPECT_STREQ(callerInfo.nodeNumber, "00");
                }},
           });
}

TEST_F(DropFileText, dorinfoDefFillsEveryField) {
  ASSERT_EQ(read(DropFileKind::DorinfoDef, textFile(dorinfoDef())), DOOR_READY);
  const CallerInfo& c = callerInfo;
  EXPECT_EQ(c.comPort, 2);
  EXPECT_STREQ(c.connectSpeed, "9600 ");  // the line's first five characters
  EXPECT_STREQ(c.userName, "JOHN PUBLIC");
  EXPECT_STREQ(c.city, "SPRINGFIELD, USA");
  EXPECT_TRUE(callerTerminal.ansi);
  EXPECT_TRUE(callerTerminal.ansiControl);
  EXPECT_STREQ(c.securityText, "100");
  EXPECT_EQ(c.minutesLeftAtStart, 45);
  EXPECT_TRUE(callerTerminal.displayOn);
  EXPECT_TRUE(c.textDropFile);
  expectClockTime(c.logonTime);
}

TEST_F(DropFileText, dorinfoDefLineCases) {
  // In the row for the joined name, the first name's 20 characters and the blank leave room for
  // four more, so LONGLASTNAME is cut to LONG at 25.
  runCases(DropFileKind::DorinfoDef, dorinfoDef(),
           {
               {"graphics 1 is no ANSI", {{10, "1"}}, [] { EXPECT_FALSE(callerTerminal.ansi); }},
               {"graphics 0 is no ANSI", {{10, "0"}}, [] { EXPECT_FALSE(callerTerminal.ansi); }},
               {"graphics 3 is ANSI", {{10, "3"}}, [] { EXPECT_TRUE(callerTerminal.ansi); }},
               {"COM0 is local and skips the speed line", {{4, "COM0"}},
                [] {
                  EXPECT_EQ(callerInfo.comPort, 0);
                  EXPECT_STREQ(callerInfo.connectSpeed, "Local");
                  EXPECT_STREQ(callerInfo.userName, "JOHN PUBLIC");
                }},
               {"joined name cut at 25", {{7, "ABCDEFGHIJKLMNOPQRST"}, {8, "LONGLASTNAME"}},
                [] { EXPECT_STREQ(callerInfo.userName, "ABCDEFGHIJKLMNOPQRST LONG"); }},
               {"first name alone fills the name", {{7, std::string(30, 'F')}},
                [] {
                  // A 30-character first name uses up the whole field, leaving no room for the
                  // blank or the last name. The city is still right, so the surplus does not spill
                  // into later lines.
                  EXPECT_STREQ(callerInfo.userName, std::string(25, 'F').c_str());
                  EXPECT_STREQ(callerInfo.city, "SPRINGFIELD, USA");
                }},
           });
}

TEST_F(DropFileText, callinfoBbsFillsEveryField) {
  // Written with LF alone, while runCases uses CR LF for this kind, so both line ends are covered.
  ASSERT_EQ(read(DropFileKind::CallinfoBbs, textFile(callinfoBbs(), "\n")), DOOR_READY);
  const CallerInfo& c = callerInfo;
  EXPECT_STREQ(c.userName, "JOHN Q PUBLIC");
  EXPECT_STREQ(c.connectSpeed, "9600");
  EXPECT_STREQ(c.city, "SPRINGFIELD, USA");
  EXPECT_STREQ(c.securityText, "110");
  EXPECT_EQ(c.minutesLeftAtStart, 60);
  EXPECT_TRUE(callerTerminal.ansi);
  EXPECT_TRUE(callerTerminal.ansiControl);
  EXPECT_EQ(c.userRecordNumber, 1234);
  EXPECT_EQ(c.comPort, 2);
  EXPECT_STREQ(c.dteSpeed, "19200");
  EXPECT_TRUE(c.errorCorrected);
  EXPECT_STREQ(c.nodeNumber, "4");
  EXPECT_TRUE(c.textDropFile);
  expectClockTime(c.logonTime);
}

TEST_F(DropFileText, callinfoBbsLineCases) {
  runCases(DropFileKind::CallinfoBbs, callinfoBbs(),
           {
               {"speed code 5 is local", {{2, "5"}}, [] { EXPECT_STREQ(callerInfo.connectSpeed, "Local"); }},
               {"speed code 0", {{2, "0"}}, [] { EXPECT_STREQ(callerInfo.connectSpeed, "2400"); }},
               {"unknown speed code gives no speed", {{2, "7"}}, [] { EXPECT_STREQ(callerInfo.connectSpeed, ""); }},
               {"line 29 LOCAL overrides the code", {{29, "LOCAL"}},
                [] { EXPECT_STREQ(callerInfo.connectSpeed, "Local"); }},
               {"MONO is no ANSI", {{6, "MONO"}},
                [] {
                  EXPECT_FALSE(callerTerminal.ansi);
                  EXPECT_FALSE(callerTerminal.ansiControl);
                }},
               {"empty mode line is no ANSI", {{6, ""}}, [] { EXPECT_FALSE(callerTerminal.ansi); }},
           });
}

TEST_F(DropFileText, genericSys) {
  runCases(DropFileKind::GenericSys, {"JOHN", "COM1:", "30"},
           {
               {"remote", {},
                [] {
                  EXPECT_EQ(callerInfo.comPort, 1);
                  // This three-line layout has no speed line, so a remote caller's speed stays
                  // empty. A local one still gets "Local", because that follows from COM0: alone.
                  EXPECT_STREQ(callerInfo.connectSpeed, "");
                  EXPECT_EQ(callerInfo.minutesLeftAtStart, 30);
                  EXPECT_FALSE(callerTerminal.ansi);
                  EXPECT_STREQ(callerInfo.userName, "");  // asked for by the start-up
                  EXPECT_TRUE(callerInfo.textDropFile);
                }},
               {"COM0: is local", {{2, "COM0:"}},
                [] {
                  EXPECT_EQ(callerInfo.comPort, 0);
                  EXPECT_STREQ(callerInfo.connectSpeed, "Local");
                  EXPECT_EQ(callerInfo.minutesLeftAtStart, 30);
                }},
           });
}

TEST_F(DropFileText, refusedFiles) {
  // The kind is set by hand because read() would create the file that has to be missing here.
  callerInfo.dropKind = DropFileKind::DoorSys;
  EXPECT_EQ(readTextDropFile(missing("DOOR.SYS").c_str()), DOOR_CANNOT_OPEN);
  EXPECT_EQ(read(DropFileKind::DoorSys, ""), DOOR_UNUSABLE);
  // Neither refusal may leave the mark of a text drop file behind, since there was no reset after
  // the two failed reads.
  EXPECT_FALSE(callerInfo.textDropFile);
  // The contents are a good DOOR.SYS, so the refusal comes from the kind alone; PCBOARD.SYS is
  // binary and has its own reader.
  EXPECT_EQ(read(DropFileKind::PcboardSys, textFile(doorSys52())), DOOR_UNKNOWN_KIND);
}

}  // namespace
