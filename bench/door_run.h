// The door as the line benchmarks and the profile workload run it: a folder
// of its own, a copy of the demo, and the program started in it.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// `dir` made afresh from the demo, its DOOR.SYS naming `port` (COM1: for a
// caller on the line, COM0: for the sysop at the console) at 2400 bps, and
// `title` as tallykin.ans (the demo's own picture when null).
inline void prepareDoorFolder(const std::filesystem::path& demo, const std::filesystem::path& dir,
                              const std::string& port, const std::string* title) {
  namespace fs = std::filesystem;
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(demo, dir, fs::copy_options::recursive);
  std::string doorSys = readWholeFile(dir / "DOOR.SYS");
  doorSys = port + "\r\n2400\r\n" + doorSys.substr(doorSys.find("\r\n", doorSys.find("\r\n") + 2) + 2);
  std::ofstream(dir / "DOOR.SYS", std::ios::binary) << doorSys;
  if (title) std::ofstream(dir / "tallykin.ans", std::ios::binary) << *title;
}

// `argv` started in `dir` with extra "NAME=value" environment entries; its
// standard input and output are `stdioFd`, or /dev/null when it is -1.
inline pid_t spawnProgram(const std::vector<std::string>& argv, const std::string& dir,
                          const std::vector<std::string>& env, int stdioFd = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(126);
  int null = ::open("/dev/null", O_RDWR);
  dup2(stdioFd >= 0 ? stdioFd : null, 0);
  dup2(stdioFd >= 0 ? stdioFd : null, 1);
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}
