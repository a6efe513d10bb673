// The shared-folder probe: two copies of it on two machines meet through
// files in one folder and try what the door's nodes need of it.
#include "sysop/shared_probe.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "pc/files.h"
#include "pc/little_endian.h"
#include "poll/lock_file.h"

namespace {

constexpr char PREFIX[] = "tallykin-probe.";
constexpr char LOCK[] = "tallykin-probe.lck";
constexpr char DATA[] = "tallykin-probe.dat";
constexpr char DENY[] = "tallykin-probe.pcb";
constexpr int ANSWER_SECONDS = 30;  // the other probe's longest silence
constexpr uint32_t HEADER = 16;     // turns done, last writer, records
constexpr uint32_t RECORD = 16;     // turn, writer
constexpr int64_t SLOW_LOCK_MS = 500;

using Clock = std::chrono::steady_clock;

std::string name(const std::string& tail) { return PREFIX + tail; }

// Waits until a file of that name exists; a name once seen is there (it is
// only removed at the very end), so a stale "missing" only delays.
// `alsoLooking`, when given, is looked up at every poll too, as a node
// waiting for a lock keeps looking at its lock file.
bool waitFor(const std::string& file, int seconds, const char* alsoLooking = nullptr) {
  auto until = Clock::now() + std::chrono::seconds(seconds);
  while (!dosNameExists(file.c_str())) {
    if (alsoLooking) dosNameExists(alsoLooking);
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool createMarker(const std::string& file, const std::string& text = "") {
  DosFile f;
  if (!f.createNew(file.c_str())) return false;
  bool ok = text.empty() || f.write(text.data(), static_cast<uint32_t>(text.size())) == static_cast<int32_t>(text.size());
  return f.flush() && f.close() && ok;
}

std::string readSmall(const std::string& file) {
  DosFile f;
  std::string text;
  if (!f.open(file.c_str(), DosAccess::Read, DosShare::NodeLocked, DosNames::AsSpelled)) return text;
  char buffer[4096];
  int32_t n = f.readAt(0, buffer, sizeof buffer);
  if (n > 0) text.assign(buffer, static_cast<size_t>(n));
  return text;
}

std::string whoAmI() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "?");
  return std::string(host) + " pid " + std::to_string(getpid());
}

class Probe {
 public:
  Probe(std::FILE* out, int joinSeconds) : out_(out), joinSeconds_(joinSeconds) {}
  int run();

 private:
  bool join();
  bool takeTurns();
  bool turn(int done);
  bool race();
  bool denyAll();
  void finish();
  int gaveUp(const std::string& why);

  std::FILE* out_;
  int joinSeconds_;
  int id_ = 0;
  int other_ = 0;
  std::string otherWho_;
  ProbeTally tally_;
};

bool Probe::join() {
  std::string me = whoAmI();
  for (int id = 1; id <= 2 && !id_; ++id)
    if (createMarker(name(std::to_string(id)), me)) id_ = id;
  if (!id_) return false;
  other_ = 3 - id_;
  std::fprintf(out_, "probe %d here (%s); waiting up to %d s for the other probe\n", id_, me.c_str(), joinSeconds_);
  std::fflush(out_);
  if (!waitFor(name(std::to_string(other_)), joinSeconds_)) return false;
  otherWho_ = readSmall(name(std::to_string(other_)));
  return true;
}

// One turn with the data file under the lock file: the state the other probe
// left is checked, then the header is rewritten in place and a record
// appended, as the door rewrites tallykin.dat and appends to answer files.
bool Probe::turn(int done) {
  LockFile lock(LOCK);
  auto start = Clock::now();
  while (lock.acquire() != 0) {
    if (Clock::now() - start > std::chrono::seconds(ANSWER_SECONDS)) return false;
  }
  int64_t waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  if (waited > tally_.longestLockWaitMs) tally_.longestLockWaitMs = waited;

  DosFile file;
  bool opened = done == 0 ? file.create(DATA, DosNames::AsSpelled, DosShare::NodeLocked)
                          : file.open(DATA, DosAccess::ReadWrite, DosShare::NodeLocked, DosNames::AsSpelled);
  ++tally_.turns;
  if (!opened) {
    // The file the other probe made cannot be opened here: a fault of the
    // share, not silence; the turn is passed on all the same.
    ++tally_.failedTurns;
    bool passed = createMarker(name("t" + std::to_string(done + 1)));
    lock.release();
    return passed;
  }
  if (done > 0) {
    uint8_t header[HEADER] = {}, last[RECORD] = {};
    int64_t expectedSize = HEADER + static_cast<int64_t>(done) * RECORD;
    bool fresh = file.readAt(0, header, HEADER) == static_cast<int32_t>(HEADER) &&
                 getU32(header) == static_cast<uint32_t>(done) && getU32(header + 4) == static_cast<uint32_t>(other_) &&
                 file.size() == expectedSize &&
                 file.readAt(static_cast<uint64_t>(expectedSize - RECORD), last, RECORD) == static_cast<int32_t>(RECORD) &&
                 getU32(last) == static_cast<uint32_t>(done - 1) && getU32(last + 4) == static_cast<uint32_t>(other_);
    if (!fresh) ++tally_.staleTurns;
  }
  uint8_t record[RECORD] = {}, header[HEADER] = {};
  putU32(record, static_cast<uint32_t>(done));
  putU32(record + 4, static_cast<uint32_t>(id_));
  putU32(header, static_cast<uint32_t>(done + 1));
  putU32(header + 4, static_cast<uint32_t>(id_));
  putU32(header + 8, static_cast<uint32_t>(done + 1));
  // Written where the other probe's state says, so a stale view shows up as
  // a wrong state on the other's next turn, not here.
  bool written = file.writeAt(HEADER + static_cast<uint64_t>(done) * RECORD, record, RECORD) == RECORD &&
                 file.writeAt(0, header, HEADER) == HEADER;
  bool closed = file.close();
  // The turn is passed on before the lock file goes, so the other probe is
  // already trying for it when it does, as a node waiting for a busy lock
  // is: what the file system has not yet carried over then shows.
  bool passed = createMarker(name("t" + std::to_string(done + 1)));
  lock.release();
  if (!written || !closed) ++tally_.failedTurns;
  return passed;
}

bool Probe::takeTurns() {
  for (int done = 0; done < PROBE_ROUNDS; ++done) {
    if (done % 2 + 1 != id_) continue;
    if (done > 0 && !waitFor(name("t" + std::to_string(done)), ANSWER_SECONDS, LOCK)) return false;
    if (!turn(done)) return false;
  }
  return waitFor(name("t" + std::to_string(PROBE_ROUNDS)), ANSWER_SECONDS);
}

// Both probes create the same fresh names at once; each writes down what it
// won in a new file (new files have nothing cached anywhere) and reads the
// other's.
bool Probe::race() {
  std::string won;
  std::set<int> mine;
  for (int k = 0; k < PROBE_RACES; ++k) {
    if (createMarker(name("x" + std::to_string(k)))) {
      mine.insert(k);
      won += std::to_string(k) + "\n";
    }
  }
  std::string building = name("w" + std::to_string(id_) + ".new");
  if (!createMarker(building, won.empty() ? "none\n" : won) ||
      !dosRename(building.c_str(), name("w" + std::to_string(id_)).c_str()))
    return false;
  std::string wonThere = name("w" + std::to_string(other_));
  if (!waitFor(wonThere, ANSWER_SECONDS)) return false;
  std::set<int> theirs;
  std::string text = readSmall(wonThere);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line != "none") theirs.insert(std::atoi(line.c_str()));
    at = end + 1;
  }
  tally_.racesWon = static_cast<int>(mine.size());
  for (int k = 0; k < PROBE_RACES; ++k) {
    bool here = mine.count(k) > 0, there = theirs.count(k) > 0;
    if (here && there) ++tally_.racesDoubled;
    if (!here && !there) ++tally_.racesLost;
  }
  return true;
}

// Probe 1 holds a "deny all" open; probe 2 must be refused, then granted
// once probe 1 has closed. The outcome travels in the markers' names.
bool Probe::denyAll() {
  tally_.denyAllTested = true;
  if (id_ == 1) {
    DosFile held;
    if (!held.open(DENY, DosAccess::ReadWrite, DosShare::DenyAll, DosNames::AsSpelled)) return false;
    if (!createMarker(name("held"))) return false;
    auto until = Clock::now() + std::chrono::seconds(ANSWER_SECONDS);
    while (!dosNameExists(name("refused").c_str()) && !dosNameExists(name("granted").c_str())) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    tally_.denyAllKeptOut = dosNameExists(name("refused").c_str());
    held.close();
    if (!createMarker(name("freed"))) return false;
    until = Clock::now() + std::chrono::seconds(ANSWER_SECONDS);
    while (!dosNameExists(name("regranted").c_str()) && !dosNameExists(name("rerefused").c_str())) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    tally_.denyAllReleased = dosNameExists(name("regranted").c_str());
    return true;
  }
  if (!waitFor(name("held"), ANSWER_SECONDS)) return false;
  DosFile tried;
  tally_.denyAllKeptOut = !tried.open(DENY, DosAccess::ReadWrite, DosShare::DenyAll, DosNames::AsSpelled);
  tried.close();
  if (!createMarker(name(tally_.denyAllKeptOut ? "refused" : "granted"))) return false;
  if (!waitFor(name("freed"), ANSWER_SECONDS)) return false;
  // The close on the other machine may take a moment to reach the server.
  auto until = Clock::now() + std::chrono::seconds(5);
  while (!(tally_.denyAllReleased = tried.open(DENY, DosAccess::ReadWrite, DosShare::DenyAll, DosNames::AsSpelled)) &&
         Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  tried.close();
  return createMarker(name(tally_.denyAllReleased ? "regranted" : "rerefused"));
}

// Probe 1 removes the files once probe 2 has read all it needs.
void Probe::finish() {
  createMarker(name("end" + std::to_string(id_)));
  if (id_ != 1 || !waitFor(name("end2"), ANSWER_SECONDS)) return;
  for (const std::string& file : dosFindFiles("tallykin-probe.*")) dosDelete(file.c_str());
}

int Probe::gaveUp(const std::string& why) {
  std::fprintf(out_, "not finished: %s\n", why.c_str());
  std::fprintf(out_, "(files named tallykin-probe.* may be left in the folder: remove them before the next run)\n");
  return 1;
}

int Probe::run() {
  std::string kind;
  bool shared = dosIsSharedFolder(".", &kind);
  if (!join()) {
    if (!id_) return gaveUp("two probes have already joined here, or the folder is not writable");
    return gaveUp("no second probe joined within " + std::to_string(joinSeconds_) + " s");
  }
  std::fprintf(out_, "the other probe: %s\n", otherWho_.c_str());
  if (otherWho_.rfind(whoAmI().substr(0, whoAmI().find(" pid ")) + " pid ", 0) == 0)
    std::fprintf(out_, "both probes run on this machine: this checks the folder, not its sharing\n");
  std::fprintf(out_, "file system: %s (%s)\n", kind.c_str(),
               shared ? "the door hands its data files over as on a shared folder" : "local");
  if (id_ == 1 && !createMarker(DENY)) return gaveUp("cannot create files here");
  if (!takeTurns()) return gaveUp("the other probe stopped answering during the turns with the lock file");
  if (!race()) return gaveUp("the other probe stopped answering during the exclusive creates");
  if (!denyAll()) return gaveUp("the other probe stopped answering during the lock test");
  finish();

  std::fprintf(out_, "exclusive create: %d names raced, %d won here, %d won by both, %d by neither\n", PROBE_RACES,
               tally_.racesWon, tally_.racesDoubled, tally_.racesLost);
  std::fprintf(out_, "locks: \"deny all\" %s, and %s after the close\n",
               tally_.denyAllKeptOut ? "kept the other machine out" : "did NOT keep the other machine out",
               tally_.denyAllReleased ? "was granted" : "was NOT granted");
  std::fprintf(out_,
               "overwrites and appends under the lock file: %d turns here, %d found an older state than the other left, "
               "%d could not open, write or close the file\n",
               tally_.turns, tally_.staleTurns, tally_.failedTurns);
  std::fprintf(out_, "longest wait for the free lock file: %lld ms\n", static_cast<long long>(tally_.longestLockWaitMs));
  std::string findings;
  if (probeSafe(tally_, findings)) {
    std::fprintf(out_, "safe: the door's nodes can share this folder\n");
    return 0;
  }
  std::fprintf(out_, "UNSAFE: %s\n", findings.c_str());
  return 2;
}

}  // namespace

bool probeSafe(const ProbeTally& t, std::string& findings) {
  findings.clear();
  auto add = [&](const std::string& text) { findings += (findings.empty() ? "" : "; ") + text; };
  if (t.racesDoubled > 0) add("two machines both created one file exclusively: two nodes could hold one lock");
  if (t.racesLost > 0) add("exclusive creates failed on a name nobody had");
  if (t.denyAllTested && !t.denyAllKeptOut) add("a \"deny all\" lock is not seen by the other machine");
  if (t.denyAllTested && !t.denyAllReleased) add("a released \"deny all\" lock stays in the other machine's way");
  if (t.staleTurns > 0)
    add("a machine read an answer file or tallykin.dat as it was before the other's last change: user-day rows and "
        "answers would be lost (see the README on network file systems)");
  if (t.failedTurns > 0) add("the data file the other machine wrote could not be opened, written or closed here");
  if (t.longestLockWaitMs > SLOW_LOCK_MS)
    add("a removed lock file still blocked the other machine for " + std::to_string(t.longestLockWaitMs) +
        " ms: callers would meet the critical file error");
  return findings.empty();
}

int runSharedProbe(const std::string& dir, std::FILE* out, int joinSeconds) {
  if (chdir(dir.c_str()) != 0) {
    std::fprintf(out, "%s: %s\n", dir.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(out, "shared folder check of %s\n", dir.c_str());
  Probe probe(out, joinSeconds);
  int status = probe.run();
  std::fflush(out);
  return status;
}
