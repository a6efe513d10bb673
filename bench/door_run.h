// The door as the line benchmarks and the profile workload run it: a folder
// of its own, a copy of the demo, and the program started in it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

// A TCP connection over the loopback: the caller's end `mine` (closed on
// exec) and `theirs`, for the door to inherit. `buffer`, when not 0, sets
// the caller's receive and the door's send buffer, so a slow reader pushes
// back soon. False when any step fails.
inline bool loopbackConnection(int& mine, int& theirs, int buffer = 0) {
  mine = theirs = -1;
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener >= 0) close(listener);
    return false;
  }
  mine = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (buffer > 0) setsockopt(mine, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  if (mine < 0 || connect(mine, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(listener);
    return false;
  }
  theirs = accept(listener, nullptr, nullptr);  // inherited by the door: no CLOEXEC
  close(listener);
  if (theirs < 0) return false;
  if (buffer > 0) setsockopt(theirs, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  return true;
}
