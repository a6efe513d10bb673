// Door fixture: fresh globals, a scratch directory.
#include "tests/support/door_fixture.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "door/caller_info.h"
#include "door/hot_keys.h"
#include "door/session_clock.h"
#include "door/status_line.h"
#include "poll/session.h"
#include "poll/session_state.h"
#include "poll/settings.h"
#include "poll/time_credit.h"
#include "terminal/caller_charset.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/platform/files.h"
#include "terminal/fossil.h"
#include "terminal/port.h"
#include "terminal/serial.h"
#include "terminal/tick_watchdog.h"

namespace fs = std::filesystem;

void resetDoorGlobals() {
  resetCallerInfo();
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
  fileFaults = FileFaults{};
}

void DoorFixture::SetUp() {
  previousDirectory = fs::current_path().string();
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::temp_directory_path() /
                 ("tallykin-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                  std::to_string(std::random_device{}()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  scratch = dir.string();
  pc = std::make_unique<SimPc>();
  resetDoorGlobals();
  clockStart();  // the door's start is the simulated start time
}

void DoorFixture::TearDown() {
  pc.reset();
  resetDoorGlobals();
  fs::current_path(previousDirectory);
  std::error_code ec;
  fs::remove_all(scratch, ec);
}

void DoorFixture::writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}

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
  ASSERT_EQ(takeOverUart(), 1);
}

void DoorFixture::localCaller(bool ansi) {
  callerTerminal.localMode = true;
  callerTerminal.displayOn = true;
  callerTerminal.ansi = ansi;
  callerTerminal.ansiControl = ansi;
}
