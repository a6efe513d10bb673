// tallykin-sysop: the program. Files and clock need no console, so the PC's
// headless default serves; the locale decides how plain text is shown.
#include <clocale>

#include "sysop/command_line.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  return sysopMain(argc, argv);
}
