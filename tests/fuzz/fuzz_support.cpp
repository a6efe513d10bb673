// Fuzz target support.
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/caller_info.h"
#include "door/session_clock.h"
#include "tests/support/door_fixture.h"

namespace {

// Empty until the folder exists, which is how later calls know whether there is anything to make
// or remove.
std::string scratchFolder;

void removeScratch() {
  // The error code overload keeps a failed removal from throwing out of an exit handler, which
  // would terminate the process.
  std::error_code ec;
  if (!scratchFolder.empty()) std::filesystem::remove_all(scratchFolder, ec);
}

}  // namespace

void enterScratchFolder() {
  if (!scratchFolder.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "tallykin-fuzz-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so afterwards pattern holds the real folder name.
  if (!mkdtemp(pattern.data())) fuzzFail("no scratch folder");
  scratchFolder = pattern;
  std::filesystem::current_path(scratchFolder);
  std::atexit(removeScratch);
}

void writeBytes(const char* name, const uint8_t* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  if (size) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void writeBytes(const char* name, const std::string& bytes) {
  writeBytes(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string readBytes(const char* name) {
  // A file that is missing or won't open gives an empty string, the same as an empty file.
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

FreshDoor::FreshDoor() {
  enterScratchFolder();
  pc = std::make_unique<SimPc>();
  pc->idleLimitMs = 5000;
  resetDoorGlobals();
  clockStart();
}

FreshDoor::~FreshDoor() {
  // Reset by hand because members are destroyed only after this body, which would leave the PC
  // alive while the globals are reset.
  pc.reset();
  resetDoorGlobals();
}

void fuzzFail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  // abort skips the atexit handlers, so the scratch folder stays behind after a failure.
  std::abort();
}

namespace {

// Taking the array by reference keeps its size N, so the search covers exactly the whole buffer.
template <size_t N>
void checkText(const char (&text)[N], const char* what) {
  fuzzCheck(std::memchr(text, '\0', N) != nullptr, what);
}

}  // namespace

void checkCallerTexts() {
  checkText(callerInfo.userName, "userName");
  checkText(callerInfo.city, "city");
  checkText(callerInfo.connectSpeed, "connectSpeed");
  checkText(callerInfo.dteSpeed, "dteSpeed");
  checkText(callerInfo.nodeNumber, "nodeNumber");
  checkText(callerInfo.securityText, "securityText");
  checkText(callerInfo.logonTime, "logonTime");
  checkText(callerInfo.eventTime, "eventTime");
}
