// Door start-up.
#include "door/door_start.h"

#include <cstring>
#include <string>

#include "door/caller_info.h"
#include "door/drop_files.h"
#include "door/hot_keys.h"
#include "door/session_clock.h"
#include "door/status_line.h"
#include "terminal/ansi_probe.h"
#include "terminal/caller_charset.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "pc/files.h"
#include "pc/line_choice.h"
#include "terminal/port.h"
#include "terminal/serial.h"

namespace {

constexpr int16_t NAME_PROMPT_LENGTH = 45;

struct KindWord {
  const char* word;
  DropFileKind kind;
};

// Search order matters: C:\PCBOARD\DOOR.SYS is a PCBoard system file.
const KindWord KIND_WORDS[] = {
    {"PCBOARD", DropFileKind::PcboardSys},   {"CALLINFO.BBS", DropFileKind::CallinfoBbs},
    {"DORINFO", DropFileKind::DorinfoDef},   {"DOOR.SYS", DropFileKind::DoorSys},
    {"GENERIC.SYS", DropFileKind::GenericSys},
};

// Recognised only after the five classic kinds, and only at the end of the
// name: the Linux BBSes write it in any case (door32.sys, Door32.Sys).
constexpr const char DOOR32_WORD[] = "DOOR32.SYS";

}  // namespace

bool recogniseDropFile(const char* dropPath) {
  std::string upper(dropPath);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const KindWord& k : KIND_WORDS) {
    size_t at = upper.find(k.word);
    if (at == std::string::npos) continue;
    callerInfo.dropKind = k.kind;
    if (k.kind == DropFileKind::DorinfoDef) {
      size_t next = at + std::strlen(k.word);
      callerInfo.nodeNumber[0] = next < upper.size() ? upper[next] : ' ';
      callerInfo.nodeNumber[1] = ' ';
      callerInfo.nodeNumber[2] = '\0';
    }
    return true;
  }
  const size_t wordLength = sizeof DOOR32_WORD - 1;
  if (upper.size() >= wordLength && upper.compare(upper.size() - wordLength, wordLength, DOOR32_WORD) == 0) {
    callerInfo.dropKind = DropFileKind::Door32Sys;
    return true;
  }
  return false;
}

namespace {

constexpr size_t LINE_PREFIX_LENGTH = sizeof "LINE:" - 1;

// What the LINE: word names, or nullptr when it is malformed. The BBS's own
// telnet mode comes from DOOR32.SYS only: the sysop's words are the five
// forms the message below lists.
const char* lineValue(const char* lineWord) {
  const char* value = lineWord + LINE_PREFIX_LENGTH;
  if (std::strncmp(value, "telnet-host:", 12) == 0) return nullptr;
  return lineChoiceValid(value) ? value : nullptr;
}

// ANSI:DETECT, in any case; false for any other ANSI: word.
bool ansiWordValid(const char* ansiWord) {
  const char wanted[] = "ANSI:DETECT";
  for (size_t i = 0; i < sizeof wanted; ++i) {
    char c = ansiWord[i] >= 'a' && ansiWord[i] <= 'z' ? static_cast<char>(ansiWord[i] - 'a' + 'A') : ansiWord[i];
    if (c != wanted[i]) return false;
  }
  return true;
}

// The caller's line from the LINE: word or DOOR32.SYS's comm type; 0, 1 or 7.
int chooseCallersLine(const char* lineWord) {
  if (lineWord) {
    if (!chooseLineWord(lineWord)) return DOOR_BAD_PORT;
    callerTerminal.localMode = false;
    if (callerInfo.comPort == 0) callerInfo.comPort = 1;
    return DOOR_READY;
  }
  if (callerInfo.dropKind != DropFileKind::Door32Sys || callerInfo.commType == 0) return DOOR_READY;
  const int32_t handle = callerInfo.commHandle;
  const bool open = handle >= 0 && handle <= 65535 && lineDescriptorOpen(static_cast<int>(handle));
  const std::string number = std::to_string(handle);
  if (callerInfo.commType == 2) {
    if (!open) {
      static std::string problem;
      problem = "line 2 names handle " + number + ", which is not an open descriptor";
      dropFileProblem = problem.c_str();
      return DOOR_CANNOT_OPEN;
    }
    chooseLine(("telnet-host:" + number).c_str());
  } else if (open) {
    chooseLine(("fd:" + number).c_str());
  }
  return DOOR_READY;
}

}  // namespace

bool chooseLineWord(const char* lineWord) {
  const char* value = lineWord ? lineValue(lineWord) : nullptr;
  if (value) chooseLine(value);
  return value != nullptr;
}

std::string startFailureText(int result, const char* dropPath, const char* option, const char* lineWord,
                             const char* ansiWord) {
  std::string file = dropPath ? dropPath : "";
  std::string opt = option ? option : "";
  switch (result) {
    case DOOR_CANNOT_OPEN:
      if (callerInfo.dropKind == DropFileKind::Door32Sys && dropFileProblem[0] != '\0')
        return file + ": " + dropFileProblem;
      if (!dosNameExists(file.c_str())) return file + ": drop file not found";
      if (!dosFileExists(file.c_str())) return file + ": not an ordinary file";
      return file + ": drop file cannot be opened for reading and writing (permissions, or held by another program)";
    case DOOR_UNUSABLE:
      if (callerInfo.dropKind == DropFileKind::PcboardSys)
        return file + ": not a usable PCBoard system file (empty, or no caller's name in it)";
      if (dropFileProblem[0] != '\0') return file + ": unusable drop file: " + dropFileProblem;
      return file + ": drop file is empty";
    case DOOR_UNKNOWN_KIND:
      return file + ": drop file of no known kind (the name must contain PCBOARD, DOOR.SYS, DORINFO, "
                    "CALLINFO.BBS or GENERIC.SYS, or end in DOOR32.SYS)";
    case DOOR_BAD_PORT:
      if (lineWord && !lineValue(lineWord))
        return std::string(lineWord) +
               ": malformed line option (LINE:stdio, LINE:fd:<n>, LINE:telnet:<n>, LINE:telnet:stdio or "
               "LINE:<device path>)";
      if (ansiWord && !ansiWordValid(ansiWord)) return std::string(ansiWord) + ": unknown ANSI option (ANSI:DETECT)";
      if (!option) return "";  // the CHARSET word, which said so itself
      return opt + ": malformed port option (PORT:<hex address>:<irq> or PORT:F:<n>)";
    case DOOR_NO_FOSSIL:
      return opt + ": no FOSSIL driver for this port";
    case DOOR_NO_MEMORY:
      return file + ": out of memory reading the drop file";
    default:
      return file + ": door start-up failed with code " + std::to_string(result);
  }
}

int doorStart(const char* dropPath, const char* option, const char* lineWord, const char* ansiWord) {
  setLocalColour(7);
  installSysopHooks();
  if (ansiWord && !ansiWordValid(ansiWord)) return DOOR_BAD_PORT;
  if (!recogniseDropFile(dropPath)) return DOOR_UNKNOWN_KIND;

  int rc = callerInfo.dropKind == DropFileKind::PcboardSys ? readPcboardSys(dropPath) : readTextDropFile(dropPath);
  if (rc != 0) return rc;

  callerTerminal.localMode = std::strchr(callerInfo.connectSpeed, 'L') != nullptr;
  chooseLine(nullptr);
  rc = chooseCallersLine(lineWord);
  if (rc != 0) return rc;
  if (!callerTerminal.localMode) {
    // Only the option word is searched: a drop-file path such as
    // /bbs/PORTAL/DOOR.SYS must not be read as a port override.
    int code = 0;
    if (parsePortParameter(option, nullptr, &code) != 0) return code;
    if (serialPort.useFossil) callerInfo.comPort = serialPort.comPort;  // the driver's port number
  }

  clockStart();
  openPort(callerInfo.comPort);
  // Colour and screen control as the caller's terminal answers, whatever
  // the drop file said, and UTF-8 for a UTF-8 terminal unless the sysop
  // named the charset; a local session keeps the drop file's word.
  if (ansiWord && !callerTerminal.localMode) {
    const CallerTerminalAnswer answer = askCallerTerminal();
    callerTerminal.ansi = callerTerminal.ansiControl = answer.ansi;
    if (answer.utf8 && !callerCharsetNamed) callerCharset = CallerCharset::Utf8;
  }

  if (callerInfo.dropKind == DropFileKind::GenericSys) {
    // The buffer starts out holding the name prompt. A name of blanks or
    // nothing is nobody's: it would be stored as a caller with no name, so
    // the prompt comes again.
    char prompt[sizeof lineBuffer];
    std::memcpy(prompt, lineBuffer, sizeof prompt);
    prompt[sizeof prompt - 1] = '\0';
    do {
      std::memcpy(lineBuffer, prompt, sizeof prompt);
      newLine();
      printText(lineBuffer);
      readCommandLineErase(NAME_PROMPT_LENGTH);
    } while (lineBuffer[std::strspn(lineBuffer, " ")] == '\0' && !sessionEnded);
    std::strncpy(callerInfo.userName, lineBuffer, USER_NAME_MAX);
    callerInfo.userName[USER_NAME_MAX] = '\0';
  }

  statusLineHide();
  lineBuffer[0] = '\0';
  statusBusy = 0;
  statusLineUpdate();

  sessionClockStart();
  newLine();
  if (callerInfo.pcboardOldLayout) oldLayoutMinutesLeft();
  return DOOR_READY;
}
