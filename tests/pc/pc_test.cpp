// The emulated PC: the 8259's end-of-interrupt rule, delivery points, the
// tick on the virtual clock, and the DOS file semantics the door relies on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pc/block_reader.h"
#include "pc/clock.h"
#include "pc/files.h"
#include "pc/pc.h"
#include "pc/uart.h"
#include "pc/uart_registers.h"
#include "pc/video.h"
#include "terminal/serial.h"
#include "tests/support/door_fixture.h"

namespace {

int ticksSeen = 0;
void countingTick(Regs&) {
  ++ticksSeen;
  outb(PIC_COMMAND, PIC_EOI);
}
void forgetfulTick(Regs&) { ++ticksSeen; }

class Platform : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    ticksSeen = 0;
  }
};

TEST_F(Platform, tickComesEighteenTimesASecondOnTheVirtualClock) {
  uint32_t before = biosTickCount();
  delayMs(1000);
  EXPECT_EQ(biosTickCount() - before, 18u);  // 18.2 Hz
  delayMs(10000);
  EXPECT_EQ(biosTickCount() - before, 200u);
}

// A stall (a suspended process) is followed by 32 ticks at most, taken at
// the next point, and the ticks after it keep their times.
TEST_F(Platform, aLongStallCatchesUpThirtyTwoTicksAtMost) {
  constexpr uint8_t UNUSED_VECTOR = 0x60;
  Regs r;
  delayMs(100);
  uint32_t before = biosTickCount();
  pc->advanceMs(10000);  // 182 ticks fall due with no point meanwhile
  int86(UNUSED_VECTOR, r);
  EXPECT_EQ(biosTickCount() - before, MAX_TICKS_CAUGHT_UP);
  before = biosTickCount();
  delayMs(1000);  // 18.2 ticks a second from here on, whatever the phase
  EXPECT_GE(biosTickCount() - before, 18u);
  EXPECT_LE(biosTickCount() - before, 19u);
}

TEST_F(Platform, handlerWithoutEoiBlocksFurtherTicks) {
  setVector(VEC_TIMER, countingTick);
  delayMs(550);
  EXPECT_EQ(ticksSeen, 10);
  ticksSeen = 0;
  setVector(VEC_TIMER, forgetfulTick);
  delayMs(550);
  EXPECT_EQ(ticksSeen, 1);
  outb(PIC_COMMAND, PIC_EOI);  // served at last: the next one comes
  delayMs(60);
  EXPECT_EQ(ticksSeen, 2);
}

TEST_F(Platform, cliHoldsDeliveryUntilSti) {
  setVector(VEC_TIMER, countingTick);
  disableInterrupts();
  pc->advanceMs(200);
  Regs r;
  int86(VEC_VIDEO, r);  // a delivery point, but interrupts are off
  EXPECT_EQ(ticksSeen, 0);
  enableInterrupts();
  EXPECT_GE(ticksSeen, 1);
}

// A host clock costs a call: it is read once per interval of delivery points
// and at the point after a wait, and a tick that fell due meanwhile still
// comes within one interval.
class CostlyClockPc : public SimPc {
 public:
  bool clockIsCheap() const override { return false; }
  uint64_t monotonicMs() override {
    ++reads;
    return SimPc::monotonicMs();
  }
  uint64_t reads = 0;
};

TEST_F(Platform, costlyClockIsReadOncePerIntervalAndAfterEveryWait) {
  auto costly = std::make_unique<CostlyClockPc>();
  CostlyClockPc& clock = *costly;
  pc = std::move(costly);
  setVector(VEC_TIMER, countingTick);
  constexpr uint8_t UNUSED_VECTOR = 0x60;
  Regs r;
  clock.reads = 0;
  for (uint32_t i = 0; i < 100 * POINTS_PER_SERVICE; ++i) int86(UNUSED_VECTOR, r);
  EXPECT_LE(clock.reads, 101u);
  EXPECT_EQ(ticksSeen, 0);

  clock.advanceMs(60);
  for (uint32_t i = 0; i < POINTS_PER_SERVICE; ++i) int86(UNUSED_VECTOR, r);
  EXPECT_EQ(ticksSeen, 1);

  clock.advanceMs(60);
  deliveryPointAfterWait();
  EXPECT_EQ(ticksSeen, 2);

  raiseIrq(0);  // a requested IRQ does not wait for the clock
  int86(UNUSED_VECTOR, r);
  EXPECT_EQ(ticksSeen, 3);
}

// Between clock reads most points only count down; a request, cli and sti
// must still act at the point where they happen, and cli/sti pairs count as
// points towards the next clock read.
TEST_F(Platform, betweenHostClockReadsRequestsAndCliStillActAtOnce) {
  auto costly = std::make_unique<CostlyClockPc>();
  CostlyClockPc& clock = *costly;
  pc = std::move(costly);
  setPcBackend(&clock);  // asked again, now that the clock calls itself costly
  setVector(VEC_TIMER, countingTick);
  constexpr uint8_t UNUSED_VECTOR = 0x60;
  Regs r;
  deliveryPointAfterWait();
  for (int i = 0; i < 10; ++i) int86(UNUSED_VECTOR, r);
  raiseIrq(0);
  int86(UNUSED_VECTOR, r);
  EXPECT_EQ(ticksSeen, 1);

  disableInterrupts();
  raiseIrq(0);
  for (int i = 0; i < 3; ++i) int86(UNUSED_VECTOR, r);
  EXPECT_EQ(ticksSeen, 1);
  enableInterrupts();
  EXPECT_EQ(ticksSeen, 2);

  clock.reads = 0;
  clock.advanceMs(60);
  for (uint32_t i = 0; i < POINTS_PER_SERVICE / 2; ++i) {
    disableInterrupts();
    enableInterrupts();
    int86(UNUSED_VECTOR, r);
  }
  EXPECT_EQ(ticksSeen, 3);
  EXPECT_LE(clock.reads, 2u);
}

// On a host clock the transmitter keeps its bytes until the devices are
// next serviced, unless the driver is plainly waiting for it: LSR read twice
// in a row, or MSR read again with only the modem control (unchanged)
// written in between. Anything else between the reads is the driver busy.
TEST_F(Platform, aDriverPollingLsrOrMsrSeesTheTransmitterFinishOnAHostClock) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, uint8_t>> accesses;  // 'r' read / 'w' write, register
    bool drained;
  };
  const Case cases[] = {
      {"LSR twice", {{'r', 5}, {'r', 5}}, true},
      {"MSR, MCR unchanged, MSR", {{'r', 6}, {'w', 4}, {'r', 6}}, true},
      {"MSR twice", {{'r', 6}, {'r', 6}}, true},
      {"LSR once", {{'r', 5}}, false},
      {"LSR, scratch, LSR", {{'r', 5}, {'r', 7}, {'r', 5}}, false},
      {"MSR, THR, MSR", {{'r', 6}, {'w', 0}, {'r', 6}}, false},
      {"MSR, IER, MSR", {{'r', 6}, {'w', 1}, {'r', 6}}, false},
      {"MSR, LSR", {{'r', 6}, {'r', 5}}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto costly = std::make_unique<CostlyClockPc>();
    CostlyClockPc& line = *costly;
    pc = std::move(costly);
    setPcBackend(&line);
    fitUart(0x3F8, 4, 1);
    outb(0x3F8 + UART_FCR, 0x01);
    outb(0x3F8 + UART_MCR, 0x0B);
    deliveryPointAfterWait();  // the devices were serviced: the next service is far off
    for (char c : std::string("abc")) outb(0x3F8 + UART_THR, static_cast<uint8_t>(c));
    for (auto [kind, reg] : k.accesses) {
      if (kind == 'r')
        inb(static_cast<uint16_t>(0x3F8 + reg));
      else
        outb(static_cast<uint16_t>(0x3F8 + reg), reg == UART_MCR ? 0x0B : reg == UART_IER ? 0x01 : 'd');
    }
    std::string sent = line.takeCallerBytes();
    EXPECT_EQ(sent.substr(0, 3), k.drained ? "abc" : "");
  }
}

// A receive error the line reports shows in LSR until LSR is read, and its
// cause comes before received data in IIR.
TEST_F(Platform, lineErrorsShowInLsrOnceAndComeFirstInIir) {
  for (uint8_t error : {LSR_OE, LSR_PE, LSR_FE, LSR_BI}) {
    SCOPED_TRACE(static_cast<int>(error));
    fitUart(0x3F8, 4, 1);
    outb(0x3F8 + UART_IER, IER_ALL);
    pc->lineErrors(error);
    pc->callerTypes("x");
    delayMs(10);
    EXPECT_EQ(inb(0x3F8 + UART_IIR) & IIR_ID, IIR_RLS);
    EXPECT_EQ(inb(0x3F8 + UART_LSR) & (LSR_ERRORS | LSR_DR), error | LSR_DR);
    EXPECT_EQ(inb(0x3F8 + UART_IIR) & IIR_ID, IIR_RDA);
    EXPECT_EQ(inb(0x3F8 + UART_LSR) & LSR_ERRORS, 0);
    EXPECT_EQ(inb(0x3F8 + UART_RBR), 'x');
    outb(0x3F8 + UART_IER, IER_ERBFI | IER_EDSSI);  // without ELSI an error raises nothing
    pc->lineErrors(error);
    delayMs(10);
    EXPECT_NE(inb(0x3F8 + UART_IIR) & IIR_ID, IIR_RLS);
    EXPECT_EQ(inb(0x3F8 + UART_LSR) & LSR_ERRORS, error);
  }
}

// Function 06h on rectangles of the whole width (the window) and of part of
// it: inside, each row takes the one `lines` below it and the freed rows are
// blank in the fill attribute; outside, nothing moves.
TEST_F(Platform, biosScrollMovesOnlyItsRectangle) {
  struct Case {
    const char* name;
    int lines, top, left, bottom, right;
  };
  const Case cases[] = {
      {"window, one line", 1, 0, 0, 22, 79},
      {"part of the width, two lines", 2, 3, 10, 12, 40},
      {"one column", 1, 5, 79, 9, 79},
      {"AL = 0 clears", 0, 2, 0, 6, 79},
      {"more lines than rows clears", 9, 20, 5, 24, 70},
      {"bottom past the screen", 3, 15, 0, 30, 79},
  };
  auto original = [](int r, int c) {
    return VideoCell{static_cast<uint8_t>(0x20 + (r * 7 + c) % 95), static_cast<uint8_t>(r)};
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int r = 0; r < SCREEN_ROWS; ++r)
      for (int c = 0; c < SCREEN_COLUMNS; ++c) videoGrid.cells[r][c] = original(r, c);
    Regs regs;
    regs.ax = hiLo(0x06, static_cast<uint8_t>(k.lines));
    regs.bx = hiLo(0x1E, 0);
    regs.cx = hiLo(static_cast<uint8_t>(k.top), static_cast<uint8_t>(k.left));
    regs.dx = hiLo(static_cast<uint8_t>(k.bottom), static_cast<uint8_t>(k.right));
    biosVideoService(regs);
    int bottom = std::min(k.bottom, SCREEN_ROWS - 1);
    int lines = (k.lines == 0 || k.lines > bottom - k.top + 1) ? bottom - k.top + 1 : k.lines;
    int wrong = 0;
    for (int r = 0; r < SCREEN_ROWS; ++r)
      for (int c = 0; c < SCREEN_COLUMNS; ++c) {
        bool inside = r >= k.top && r <= bottom && c >= k.left && c <= k.right;
        VideoCell want = !inside ? original(r, c) : r + lines <= bottom ? original(r + lines, c) : VideoCell{' ', 0x1E};
        const VideoCell& got = videoGrid.cells[r][c];
        if (got.character != want.character || got.attribute != want.attribute) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(Platform, maskedIrqWaitsForItsMaskBit) {
  setVector(VEC_TIMER, countingTick);
  outb(PIC_MASK, inb(PIC_MASK) | 0x01);
  delayMs(300);
  EXPECT_EQ(ticksSeen, 0);
  outb(PIC_MASK, static_cast<uint8_t>(inb(PIC_MASK) & ~0x01));
  EXPECT_EQ(ticksSeen, 1);
}

TEST_F(Platform, virtualDateRollsOverAtMidnight) {
  SimPc late(DosDate{2026, 12, 31}, DosTime{23, 59, 30});
  delayMs(45000);
  DosDate d = dosGetDate();
  DosTime t = dosGetTime();
  EXPECT_EQ(d.year, 2027);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 15);
}

TEST_F(Platform, exclusiveCreateAndDenyAll) {
  DosFile a, b;
  ASSERT_TRUE(a.createNew("LOCK.SEM"));
  EXPECT_FALSE(b.createNew("LOCK.SEM"));  // the same name never twice
  a.close();
  DosFile c, d;
  ASSERT_TRUE(c.open("lock.sem", DosAccess::ReadWrite, DosShare::DenyAll));  // found ignoring case
  EXPECT_FALSE(d.open("LOCK.SEM", DosAccess::ReadWrite, DosShare::DenyAll));
  EXPECT_TRUE(d.open("LOCK.SEM", DosAccess::Read, DosShare::DenyNone));
}

// "Deny all" is a lock of the fcntl family, the kind a network file system
// carries to the server, so a node on another machine sees it. flock() would
// not conflict with this record lock taken by another process.
TEST_F(Platform, denyAllIsSeenByAnotherProcessAsARecordLock) {
  DosFile a;
  ASSERT_TRUE(a.createNew("SHARED.SYS"));
  a.close();
  ASSERT_TRUE(a.open("SHARED.SYS", DosAccess::ReadWrite, DosShare::DenyAll));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open("SHARED.SYS", O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &lock) != 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process got the lock";
  a.close();
  DosFile b;
  EXPECT_TRUE(b.open("SHARED.SYS", DosAccess::ReadWrite, DosShare::DenyAll));  // released with the file
}

// A node-locked file on a shared folder holds a whole-file lock of the fcntl
// family while open (the request that makes a network client revalidate),
// and its close forces what was written to the server, while a read-only
// open forces nothing. On a local disk it is plain "deny none".
TEST_F(Platform, nodeLockedFilesHandOverOnASharedFolderOnly) {
  DosFile made;
  ASSERT_TRUE(made.create("DATA.LCK", DosNames::AnyCase, DosShare::NodeLocked));
  ASSERT_TRUE(made.close());
  EXPECT_EQ(sharedFolderSeam.revalidated + sharedFolderSeam.forced, 0u) << "a local folder needs no hand-over";
  DosFile local, other;
  ASSERT_TRUE(local.open("DATA.LCK", DosAccess::ReadWrite, DosShare::NodeLocked));
  EXPECT_TRUE(other.open("DATA.LCK", DosAccess::ReadWrite, DosShare::DenyAll));
  other.close();
  local.close();

  sharedFolderSeam.everyFolderShared = true;
  EXPECT_TRUE(dosIsSharedFolder("DATA.LCK"));
  DosFile writer;
  ASSERT_TRUE(writer.open("data.lck", DosAccess::ReadWrite, DosShare::NodeLocked));
  EXPECT_FALSE(other.open("DATA.LCK", DosAccess::ReadWrite, DosShare::DenyAll)) << "no lock held";
  ASSERT_EQ(writer.writeAt(0, "record", 6), 6);
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(sharedFolderSeam.forced, 1u);
  EXPECT_TRUE(other.open("DATA.LCK", DosAccess::ReadWrite, DosShare::DenyAll)) << "the lock outlived the file";
  other.close();

  DosFile reader;
  ASSERT_TRUE(reader.open("DATA.LCK", DosAccess::Read, DosShare::NodeLocked));
  char back[6];
  EXPECT_EQ(reader.readAt(0, back, 6), 6);
  ASSERT_TRUE(reader.close());
  EXPECT_EQ(sharedFolderSeam.forced, 1u) << "a read forced data";
  EXPECT_EQ(sharedFolderSeam.revalidated, 2u);
}

TEST_F(Platform, textStreamsDropCrAndEndAtCtrlZ) {
  writeFile("t.txt", std::string("one\r\ntwo\nthree\r\r\n\x1a" "after"));
  DosTextFile t;
  ASSERT_TRUE(t.openRead("T.TXT"));
  char line[8];
  std::string got;
  while (t.readLine(line, 4) >= 0) got += std::string(line) + (t.lineWasCut() ? "+" : "|");
  EXPECT_EQ(got, "one|two|thre+e|");
}

TEST_F(Platform, wildcardSearchIgnoresCaseAndDirectories) {
  writeFile("form1.qqq", "");
  writeFile("FORM2.QQQ", "");
  writeFile("notes.txt", "");
  std::filesystem::create_directory("dir.qqq");
  auto names = dosFindFiles("*.QqQ");
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "FORM2.QQQ");
  EXPECT_EQ(names[1], "form1.qqq");
}

TEST_F(Platform, injectedWriteFaultFailsTheNthWrite) {
  DosFile f;
  ASSERT_TRUE(f.create("x.bin"));
  fileFaults.failWriteAt = 2;
  EXPECT_EQ(f.write("a", 1), 1);
  EXPECT_EQ(f.write("b", 1), -1);
  EXPECT_EQ(f.write("c", 1), 1);
}

// Pieces come out exactly as the file holds them whatever the block size
// (pieces straddling blocks, blocks smaller than a piece), a torn tail gives
// none, and the reads are per block, not per piece.
TEST_F(Platform, blockReaderHandsOutWholePiecesAcrossBlocks) {
  std::string bytes;
  for (int i = 0; i < 1000 * 7 + 5; ++i) bytes += static_cast<char>(i * 31 % 251);
  writeFile("pieces.bin", bytes);
  for (uint32_t block : {7u * 1000u * 2u, 4096u, 100u, 64u, 7u}) {
    SCOPED_TRACE(block);
    DosFile f;
    ASSERT_TRUE(f.open("pieces.bin", DosAccess::Read));
    BlockReader reader(f, block);
    uint64_t callsBefore = DosFile::systemCalls;
    std::string got;
    while (const uint8_t* piece = reader.next(7)) got.append(reinterpret_cast<const char*>(piece), 7);
    EXPECT_EQ(got, bytes.substr(0, 7000));  // the 5-byte tail is not a piece
    EXPECT_EQ(reader.consumed(), 7000u);
    EXPECT_LE(DosFile::systemCalls - callsBefore, bytes.size() / (std::max(block, 7u) - 6) + 2);
  }
  DosFile empty;
  ASSERT_TRUE(empty.create("empty.bin"));
  BlockReader none(empty);
  EXPECT_EQ(none.next(70), nullptr);
}

TEST_F(Platform, fileSizesAndOffsetsPass4GiB) {
  constexpr uint64_t FIVE_GIB = 5ull << 30;
  DosFile f;
  ASSERT_TRUE(f.create("big.bin"));
  ASSERT_EQ(f.writeAt(FIVE_GIB, "end", 3), 3);  // sparse: nothing before it is stored
  EXPECT_EQ(f.size(), static_cast<int64_t>(FIVE_GIB + 3));
  char back[3];
  EXPECT_EQ(f.readAt(FIVE_GIB, back, 3), 3);
  EXPECT_EQ(std::string(back, 3), "end");
  ASSERT_TRUE(f.seekEnd());
  EXPECT_EQ(f.tell(), static_cast<int64_t>(FIVE_GIB + 3));
}

}  // namespace
