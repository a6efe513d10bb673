// A door directory in a scratch folder and the real tallykin-sysop run on it
// as a separate process, by default with the C.UTF-8 locale so plain text is UTF-8.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "poll/day_stamp.h"
#include "tests/support/door_fixture.h"

struct RunResult {
  int status = -1;  // exit status, -1 when the program did not exit normally
  std::string out;
  std::string err;
};

class SysopFixture : public DoorFixture {
 protected:
  // Runs the program (in the scratch folder) and waits for it.
  RunResult run(const std::vector<std::string>& args, const char* locale = "C.UTF-8");
  // Starts it and returns at once; finish() waits for it.
  pid_t start(const std::vector<std::string>& args, const char* locale = "C.UTF-8");
  RunResult finish(pid_t pid);
  // The same program in this process, on the fixture's simulated PC: its
  // waits (a lock held by another node) pass in virtual time. Standard
  // output and error go to files in the scratch folder meanwhile.
  RunResult runHere(const std::vector<std::string>& args);

  // One 70-byte answer record.
  static std::string record(const char* name, DayStamp date, std::initializer_list<int16_t> answers);

 private:
  int runs_ = 0;
};

// A small JSON reader for checking documents the program writes.
struct JsonValue {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  const JsonValue& operator[](const std::string& key) const;  // a missing key fails the test
  const JsonValue& operator[](size_t index) const { return items.at(index); }
};
// False when the text is not one complete JSON document.
bool parseJson(const std::string& text, JsonValue& out);
