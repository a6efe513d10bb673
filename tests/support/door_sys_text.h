// The 52-line DOOR.SYS the session tests give the door: JANE DOE of
// SPRINGFIELD, security 10, ANSI, on COM1 at 2400 or local.
#pragma once

#include <string>
#include <vector>

inline std::string janeDoeDoorSys(bool remote, const std::string& line42 = "0", int minutesLeft = 60) {
  std::vector<std::string> lines(52, "");
  lines[0] = remote ? "COM1:" : "COM0:";
  lines[1] = remote ? "2400" : "0";
  lines[2] = "N";
  lines[3] = "1";
  lines[4] = "38400";
  lines[5] = "Y";
  lines[6] = lines[7] = lines[8] = "N";
  lines[9] = "JANE DOE";
  lines[10] = "SPRINGFIELD";
  lines[14] = "10";
  lines[18] = std::to_string(minutesLeft);
  lines[19] = "GR";
  lines[41] = line42;
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}
