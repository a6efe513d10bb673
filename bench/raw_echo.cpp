// The yardstick for key-to-screen: a program that puts its terminal in raw
// mode and writes back every byte it reads, one write per read. It ends at
// Ctrl-D or when the terminal goes away.
#include <termios.h>
#include <unistd.h>

int main() {
  termios saved, raw;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  const char ready[] = "ready>";
  if (write(STDOUT_FILENO, ready, sizeof ready - 1) < 0) return 1;
  char buffer[256];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0 || buffer[0] == 4) break;
    if (write(STDOUT_FILENO, buffer, static_cast<size_t>(n)) < 0) break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
