// A directory of one test's own: made with mkdtemp in the temp folder (TMPDIR
// when set), so two test runs at once, or CTest running tests side by side,
// never share a file. Removed with its contents by the destructor.
#pragma once

#include <string>

class ScratchDir {
 public:
  // `tag` starts the directory's name, to tell whose it is when it stays.
  explicit ScratchDir(const std::string& tag);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// "tallykin-<suite>-<test>-", the test's name cut and made safe for a file
// name, for the running GoogleTest test.
std::string scratchTagForCurrentTest();
