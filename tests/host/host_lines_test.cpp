// The host's connection lines as a BBS hands them over.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "host/host_lines.h"
#include "pc/serial_line.h"

namespace {

int noDelay(int fd) {
  int value = -1;
  socklen_t size = sizeof value;
  getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size);
  return value;
}

// A TCP connection the door drives sends each write at once (no Nagle wait
// for the caller's acknowledgement), and is given back with the setting it
// had.
TEST(HostLines, aTcpConnectionSendsWithoutDelayAndIsGivenBackAsFound) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  int caller = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int handed = accept(listener, nullptr, nullptr);
  ASSERT_GE(handed, 0);
  ASSERT_EQ(noDelay(handed), 0);

  const std::string setting = "fd:" + std::to_string(handed);
  setenv("TALLYKIN_COM8", setting.c_str(), 1);
  SerialLine* line = hostLineFor(8);
  unsetenv("TALLYKIN_COM8");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(noDelay(handed), 1);
  line->release();
  EXPECT_EQ(noDelay(handed), 0);
  EXPECT_EQ(fcntl(handed, F_GETFD), 0);  // still open for the BBS
  close(handed);
  close(caller);
  close(listener);
}

}  // namespace
