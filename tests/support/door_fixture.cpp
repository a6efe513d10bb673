// Door fixture: fresh globals, a scratch directory.
#include "tests/support/door_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/caller_info.h"
#include "door/hot_keys.h"
#include "door/session_clock.h"
#include "door/status_line.h"
#include "poll/answer_files.h"
#include "poll/answer_form.h"
#include "poll/forms.h"
#include "poll/session.h"
#include "poll/session_state.h"
#include "poll/settings.h"
#include "poll/time_credit.h"
#include "poll/user_day.h"
#include "terminal/caller_charset.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "pc/files.h"
#include "pc/line_choice.h"
#include "terminal/fossil.h"
#include "terminal/port.h"
#include "terminal/serial.h"
#include "terminal/tick_watchdog.h"
#include "tests/support/recfile_reset.h"

namespace fs = std::filesystem;

void resetDoorGlobals() {
  resetCallerInfo();
  startDate[0] = currentTime[0] = startTime[0] = '\0';
  resetConsole();
  resetInput();
  resetSerialPort();
  resetCallerCharset();
  resetStatusLine();
  resetHotKeys();
  resetTickWatchdog();
  resetFossil();
  resetSession();
  rememberDropFilePath("");
  resetSettings();
  resetSessionState();
  resetUserDayFile();
  std::fill(std::begin(answers), std::end(answers), int16_t{0});
  // The two-dimensional table is filled as one flat run from its first element, so the two
  // constants must match its declared dimensions.
  std::fill(&tallies[0][0], &tallies[0][0] + TALLY_ROWS * TALLY_COLUMNS, 0);
  answerRecordIndex = 0;
  formLine[0] = '\0';
  resetRecfileResults();
  fileFaults = FileFaults{};
  sharedFolderSeam = SharedFolderSeam{};
  chooseLine(nullptr);
}

// The old directory is noted before the move into the scratch one, so TearDown can go back. The
// simulated PC exists before the globals are reset and the clock is started, because the start
// time is read from it.
void DoorFixture::SetUp() {
  previousDirectory = fs::current_path().string();
  scratchDir = std::make_unique<ScratchDir>(scratchTagForCurrentTest());
  scratch = scratchDir->path();
  fs::current_path(scratch);
  pc = std::make_unique<SimPc>();
  resetDoorGlobals();
  clockStart();  // the door's start is the simulated start time
}

// The process leaves the scratch directory before that is deleted; otherwise the next SetUp would
// ask for a current directory that no longer exists, and fs::current_path would throw.
void DoorFixture::TearDown() {
  pc.reset();
  resetDoorGlobals();
  fs::current_path(previousDirectory);
  scratchDir.reset();
}

// Binary mode keeps "\r\n" exactly as given. A relative name lands in the scratch directory
// because that is the current one, and an existing file is replaced.
void DoorFixture::writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}

// A file that can't be opened reads as an empty string, the same as an empty file; fileExists
// tells the two apart.
std::string DoorFixture::readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool DoorFixture::fileExists(const std::string& name) { return fs::exists(name); }

void DoorFixture::remoteCaller(bool ansi) {
  callerTerminal.localMode = false;
  callerTerminal.displayOn = true;
  callerTerminal.ansi = ansi;
  callerTerminal.ansiControl = ansi;
  serialPort.comPort = 1;
  // A failed ASSERT here returns from this helper only, so the calling test is marked failed but
  // carries on.
  ASSERT_EQ(takeOverUart(), 1);
}

// Unlike remoteCaller, this leaves the serial port as the reset left it and takes over no UART.
void DoorFixture::localCaller(bool ansi) {
  callerTerminal.localMode = true;
  callerTerminal.displayOn = true;
  callerTerminal.ansi = ansi;
  callerTerminal.ansiControl = ansi;
}
