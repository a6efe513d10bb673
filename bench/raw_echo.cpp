// The yardsticks for the console: a program that puts its terminal in raw
// mode and writes back every byte it reads, one write per read. With the
// argument "tick" it also wakes 18.2 times a second, with one poll each, as an
// idle door should: the floor for the door's idle CPU on the same machine at
// the same moment. It ends at Ctrl-D or when the terminal goes away.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char** argv) {
  bool tick = argc > 1 && std::strcmp(argv[1], "tick") == 0;
  termios saved, raw;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  const char ready[] = "ready>";
  if (write(STDOUT_FILENO, ready, sizeof ready - 1) < 0) return 1;
  char buffer[256];
  for (;;) {
    if (tick) {
      pollfd keyboard{STDIN_FILENO, POLLIN, 0};
      if (poll(&keyboard, 1, 55) == 0) continue;
    }
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0 || buffer[0] == 4) break;
    if (write(STDOUT_FILENO, buffer, static_cast<size_t>(n)) < 0) break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
