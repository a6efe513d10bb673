// libFuzzer target: a door folder made of arbitrary bytes, as the sysop's
// tool reads it: tallykin.var, a form, its answer file and tallykin.dat, cut
// from the input at the bytes "\x00\xFF\x00". `check` and `results` in every
// format run over it. Invariants: every byte of the folder is as it was
// (the tool changes nothing), no lock file is left, and each run ends.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "poll/settings.h"
#include "sysop/check.h"
#include "sysop/results_formats.h"
#include "sysop/results_report.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char* const NAMES[] = {"tallykin.var", "FORM1.QQQ", "FORM1.LCK", "tallykin.dat"};

std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    files[entry.path().filename().string()] = readBytes(entry.path().filename().string().c_str());
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreshDoor door;
  for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
  std::string all(reinterpret_cast<const char*>(data), size);
  const std::string cut("\x00\xFF\x00", 3);
  size_t at = 0;
  for (const char* name : NAMES) {
    size_t end = all.find(cut, at);
    std::string part = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!part.empty()) writeBytes(name, part);
    if (end == std::string::npos) break;
    at = end + cut.size();
  }
  auto before = snapshot();
  std::FILE* out = std::fopen("/dev/null", "w");
  runCheck(out);
  std::fclose(out);
  fuzzCheck(snapshot() == before, "check changes nothing");

  FormResults results;
  if (readFormResults("FORM1.QQQ", results, 1) == 0) {
    std::vector<FormResults> forms{results};
    Settings colours{};
    for (const char* format : {"text", "ansi", "csv", "json", "html"}) {
      ResultsFormat f;
      fuzzCheck(parseResultsFormat(format, f), "a format");
      (void)formatResults(f, forms, colours);
    }
  }
  fuzzCheck(snapshot() == before, "results change nothing");
  return 0;
}
