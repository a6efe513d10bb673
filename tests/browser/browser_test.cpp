// Visitors with only a web browser, as the README sets the service up: the
// door's telnet service (socat forking tallykin-telnet, the door sending
// UTF-8) on one loopback port, websockify serving the page and carrying its
// WebSocket to that service on another, and the page in headless Chromium,
// typed at key by key. Skipped where Chromium, websockify, socat or Node is
// missing; the CTest label `browser` leaves them out of a quick local run
// (ctest -LE browser).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/browser/page_driver.h"
#include "tests/sessions/quick_poll.h"
#include "tests/support/door_fixture.h"

namespace {

namespace fs = std::filesystem;

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// A loopback port free at the moment.
int freePort() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

// True once something listens on 127.0.0.1:`port` (the kernel's table: no
// probing connection is spent on the listener).
bool listeningOn(int port) {
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X 00000000:0000 0A", port);
  std::ifstream table("/proc/net/tcp");
  std::stringstream text;
  text << table.rdbuf();
  return text.str().find(wanted) != std::string::npos;
}

// User plus system CPU of a process and of its children it has waited for,
// in milliseconds (/proc/<pid>/stat fields 14 to 17).
double cpuMs(pid_t pid, bool children) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::stringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<long long> f;
  for (std::string field; fields >> field;) f.push_back(std::atoll(field.c_str()));
  if (f.size() < 15) return -1;
  // After the name: state is field 3, so utime (14) is f[11].
  const long long ticks = f[11] + f[12] + (children ? f[13] + f[14] : 0);
  return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class BrowserCallers : public DoorFixture {
 protected:
  void SetUp() override {
    for (const char* program : {"chromium", "websockify", "socat", "node"})
      if (!onPath(program)) GTEST_SKIP() << "no " << program << " on PATH (.ci/run installs it)";
    if (access((std::string(TALLYKIN_WEB_DIR) + "/xterm.js").c_str(), R_OK) != 0)
      GTEST_SKIP() << "the web page was not built (it needs npm and fonts-dejavu-core)";
    DoorFixture::SetUp();
    fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
    fs::remove(fs::path(scratch) / "run-demo.sh");
  }

  // The door's service and the bridge in front of it, each on a loopback
  // port of its own; `door` is the program the service runs.
  void startService(const std::string& door = TALLYKIN_BINARY) {
    const int servicePort = freePort();
    const std::string script = std::string(TALLYKIN_SOURCE_DIR) + "/scripts/tallykin-telnet";
    ASSERT_TRUE(service.start({"socat", "TCP-LISTEN:" + std::to_string(servicePort) + ",bind=127.0.0.1,reuseaddr,fork",
                               "EXEC:" + script + " " + scratch + " " + door},
                              scratch, scratch + "/service.log", {"TMPDIR=" + scratch, "TALLYKIN_CHARSET=UTF8"}));
    bridgePort = freePort();
    ASSERT_TRUE(bridge.start({"websockify", "--web", TALLYKIN_WEB_DIR, "127.0.0.1:" + std::to_string(bridgePort),
                              "127.0.0.1:" + std::to_string(servicePort)},
                             scratch, scratch + "/bridge.log"));
    for (int waited = 0; !(listeningOn(servicePort) && listeningOn(bridgePort)) && waited < 10000; waited += 20)
      usleep(20000);
    ASSERT_TRUE(listeningOn(servicePort) && listeningOn(bridgePort));
    driver = std::make_unique<PageDriver>();
    ASSERT_TRUE(driver->start(std::string(TALLYKIN_SOURCE_DIR) + "/tests/browser/page_driver.mjs",
                             scratch + "/chromium.log"));
  }

  std::string openPage() {
    std::string tab;
    EXPECT_TRUE(driver->command("open http://127.0.0.1:" + std::to_string(bridgePort) + "/", tab)) << tab;
    return tab;
  }

  // A connection's node folder (its drop file) goes when its door has ended.
  int doorsRunning() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(scratch))
      if (entry.path().filename().string().rfind("tallykin-node.", 0) == 0) ++count;
    return count;
  }
  // Milliseconds until no door runs, or -1 after `ms`.
  int waitDoorsEnded(int ms) {
    const uint64_t start = nowMs();
    while (doorsRunning() > 0) {
      if (nowMs() - start > static_cast<uint64_t>(ms)) return -1;
      usleep(20000);
    }
    return static_cast<int>(nowMs() - start);
  }

  // The answer records of the quick poll: name, and the first answer slot.
  std::vector<std::pair<std::string, int>> quickAnswers() {
    std::vector<std::pair<std::string, int>> records;
    const std::string answers = readFile("quick.LCK");
    EXPECT_EQ(answers.size() % 70, 0u);
    for (size_t at = 0; at + 70 <= answers.size(); at += 70)
      records.emplace_back(answers.substr(at, answers.find('\0', at) - at), answers[at + 30]);
    return records;
  }

  // Stopped before the fixture removes the scratch folder.
  void TearDown() override {
    driver.reset();
    bridge.stop();
    service.stop();
    if (scratchDir) DoorFixture::TearDown();
  }

  Background service;
  Background bridge;
  std::unique_ptr<PageDriver> driver;
  int bridgePort = 0;
};

// A visitor loads the page, gives a name (with a typo taken back by
// Backspace and a stray Esc, which a line ignores), sees the title and the
// menu on the terminal's rows (each screen cleared, as a BBS caller's
// terminal clears it), answers the quick poll with keys and leaves. The page
// asked nothing of any other host.
TEST_F(BrowserCallers, visitorAnswersTheQuickPollFromThePage) {
  ASSERT_NO_FATAL_FAILURE(startService());
  BrowserCaller caller{*driver, openPage()};
  ASSERT_TRUE(caller.waitFor("Please enter first and last name (MAX 25) ->", 10000)) << caller.rows();
  caller.send("Web Visitoq\x1b\br\r");
  ASSERT_NO_FATAL_FAILURE(toTheQuickQuestion(caller));
  caller.send("3");
  ASSERT_TRUE(caller.waitFor("Your selection:", 5000)) << caller.rows();
  caller.send("X");
  ASSERT_TRUE(caller.waitFor("Returning to system, Please wait...", 5000)) << caller.rows();

  // The title picture (the page's terminal answers the door's cursor-position
  // request, so the visitor gets ANSI), then the menu below it, as the
  // terminal shows them.
  const std::string title = caller.screenAt("Press (Enter) to continue:");
  for (const char* line : {"\u2551                    On-line opinion polls for your board                    \u2551",
                           "\u2591\u2592\u2593 Version 1.08 \u2593\u2592\u2591"})
    EXPECT_NE(title.find(line), std::string::npos) << line << " in\n" << title;
  const std::string menu = caller.screenAt("Your selection:");
  // The door cleared the screen for the menu with a form feed, as for any
  // caller without ANSI: the menu starts on a blank screen's first row.
  EXPECT_EQ(menu.rfind("Welcome to TALLY KIN! (10/28/91)", 0), 0u) << menu;
  for (const char* line : {"Do you wish to:", "X) Exit back to BBS", "A) Add your opinion!", "V) View poll results.",
                           "I) Get information about TALLYKIN"})
    EXPECT_NE(menu.find(std::string("\n") + line), std::string::npos) << line << " in\n" << menu;

  // Everything the page needed came from the bridge it was loaded from.
  std::string requests;
  ASSERT_TRUE(driver->command("requests " + caller.tab, requests)) << requests;
  std::stringstream urls(requests);
  int fromBridge = 0;
  for (std::string url; urls >> url;) {
    const std::string host = "//127.0.0.1:" + std::to_string(bridgePort) + "/";
    if (url.rfind("data:", 0) == 0) continue;  // written in the page itself
    EXPECT_TRUE(url.rfind("http:" + host, 0) == 0 || url.rfind("ws:" + host, 0) == 0) << url;
    ++fromBridge;
  }
  EXPECT_GE(fromBridge, 5);  // the page, its terminal, style sheet, font and WebSocket

  ASSERT_GE(waitDoorsEnded(10000), 0);
  const auto records = quickAnswers();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, "WEB VISITOR");
  EXPECT_EQ(records[0].second, 3);
  EXPECT_FALSE(fileExists("quick.SEM"));
  EXPECT_FALSE(fileExists("tallykin.lck"));
}

// The visitor closes the tab, in the middle of the form and at the menu
// after answering it: the bridge closes the connection, the door takes it as
// a lost line and ends, keeping what was completed and leaving no lock.
TEST_F(BrowserCallers, closingTheTabEndsTheDoor) {
  ASSERT_NO_FATAL_FAILURE(startService());
  for (bool midForm : {true, false}) {
    SCOPED_TRACE(midForm ? "mid-form" : "at the menu");
    BrowserCaller caller{*driver, openPage()};
    ASSERT_TRUE(caller.waitFor("Please enter first and last name (MAX 25) ->", 10000)) << caller.rows();
    caller.send("Gone Soon\r");
    ASSERT_NO_FATAL_FAILURE(toTheQuickQuestion(caller));
    if (!midForm) {
      caller.send("3");
      ASSERT_TRUE(caller.waitFor("Your selection:", 5000)) << caller.rows();
    }
    std::string ignored;
    const uint64_t closedAt = nowMs();
    ASSERT_TRUE(driver->command("close " + caller.tab, ignored)) << ignored;
    // The README's hang-up time is about ten seconds after the loss; the
    // wait is longer only so that a loaded machine does not fail the test.
    ASSERT_GE(waitDoorsEnded(30000), 0) << "the door still runs 30 s after the tab closed";
    const uint64_t took = nowMs() - closedAt;
    RecordProperty(std::string("tab_closed_to_door_ended_ms_") + (midForm ? "mid_form" : "at_menu"), std::to_string(took));
    std::printf("tab closed %s -> door ended: %llu ms\n", midForm ? "mid-form" : "at the menu",
                static_cast<unsigned long long>(took));
    EXPECT_FALSE(fileExists("quick.SEM"));
    EXPECT_FALSE(fileExists("tallykin.lck"));
    EXPECT_EQ(quickAnswers().size(), midForm ? 0u : 1u);
  }
}

// Ten visitors at once, each in a tab of their own, all connected before the
// first answers: every one of them finishes and is counted. The CPU that the
// doors, the service around them and the bridge took per session goes to
// the test's report.
TEST_F(BrowserCallers, tenVisitorsAtOnceAllFinish) {
  // The door through a shell that notes its CPU when it ends (bash's times).
  const std::string counted = scratch + "/counted-door";
  writeFile("counted-door", std::string("#!/bin/bash\n\"") + TALLYKIN_BINARY +
                                "\" \"$@\"\nstatus=$?\ntimes > \"" + scratch + "/cpu.$$\"\nexit $status\n");
  chmod(counted.c_str(), 0755);
  ASSERT_NO_FATAL_FAILURE(startService(counted));
  constexpr int kVisitors = 10;
  std::vector<BrowserCaller> callers;
  for (int i = 0; i < kVisitors; ++i) callers.push_back(BrowserCaller{*driver, openPage()});
  auto everyone = [&](const std::string& text, int ms) {
    for (auto& caller : callers) ASSERT_TRUE(caller.waitFor(text, ms)) << caller.tab << ":\n" << caller.rows();
  };
  ASSERT_NO_FATAL_FAILURE(everyone("Please enter first and last name (MAX 25) ->", 20000));
  EXPECT_EQ(doorsRunning(), kVisitors);
  // By now the bridge's processes that served the page's files have ended;
  // those carrying the sessions have not.
  const double bridgePagesMs = cpuMs(bridge.pid(), true);
  for (int i = 0; i < kVisitors; ++i) callers[i].send("Visitor " + std::string(1, static_cast<char>('A' + i)) + "\r");
  for (auto& caller : callers) ASSERT_NO_FATAL_FAILURE(toTheQuickQuestion(caller));
  for (auto& caller : callers) caller.send("3");
  ASSERT_NO_FATAL_FAILURE(everyone("Your selection:", 10000));
  for (auto& caller : callers) caller.send("X");
  ASSERT_NO_FATAL_FAILURE(everyone("Returning to system, Please wait...", 10000));
  ASSERT_GE(waitDoorsEnded(20000), 0);

  auto records = quickAnswers();
  ASSERT_EQ(records.size(), static_cast<size_t>(kVisitors));
  std::sort(records.begin(), records.end());
  for (int i = 0; i < kVisitors; ++i) {
    EXPECT_EQ(records[i].first, "VISITOR " + std::string(1, static_cast<char>('A' + i)));
    EXPECT_EQ(records[i].second, 3);
  }
  EXPECT_FALSE(fileExists("quick.SEM"));
  EXPECT_FALSE(fileExists("tallykin.lck"));

  // Each door's own CPU from its shell's `times` (children's user and system).
  double doors = 0;
  int noted = 0;
  for (const auto& entry : fs::directory_iterator(scratch)) {
    if (entry.path().filename().string().rfind("cpu.", 0) != 0) continue;
    std::ifstream in(entry.path());
    std::string shellUser, shellSystem, user, system;
    in >> shellUser >> shellSystem >> user >> system;
    auto seconds = [](const std::string& t) {  // 0m0.012s
      return 60.0 * std::atof(t.c_str()) + std::atof(t.substr(t.find('m') + 1).c_str());
    };
    doors += 1000.0 * (seconds(user) + seconds(system));
    ++noted;
  }
  EXPECT_EQ(noted, kVisitors);
  // The bridge's processes (one per connection) and the service's (socat,
  // the script, the door) are waited for by the listener once they end.
  usleep(1500000);
  const double bridgeMs = cpuMs(bridge.pid(), true);
  const double serviceMs = cpuMs(service.pid(), true);
  RecordProperty("door_cpu_ms_per_session", std::to_string(doors / kVisitors));
  RecordProperty("service_cpu_ms_per_session", std::to_string(serviceMs / kVisitors));
  RecordProperty("bridge_cpu_ms_per_session", std::to_string(bridgeMs / kVisitors));
  RecordProperty("bridge_page_cpu_ms_per_visitor", std::to_string(bridgePagesMs / kVisitors));
  std::printf("CPU per session: door %.1f ms, service with door %.1f ms, bridge %.1f ms "
              "(%.1f ms of it serving the page, the rest carrying the session)\n",
              doors / kVisitors, serviceMs / kVisitors, bridgeMs / kVisitors, bridgePagesMs / kVisitors);
}

}  // namespace
