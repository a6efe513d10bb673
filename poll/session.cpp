// Entry and session flow.
#include "poll/session.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "door/caller_info.h"
#include "door/door_exit.h"
#include "door/door_start.h"
#include "door/door_words.h"
#include "door/minutes.h"
#include "door/status_line.h"
#include "poll/answer_files.h"
#include "poll/answer_form.h"
#include "poll/door_log.h"
#include "poll/form_access.h"
#include "poll/forms.h"
#include "poll/main_menu.h"
#include "poll/results.h"
#include "poll/session_state.h"
#include "poll/settings.h"
#include "poll/terminal_facade.h"
#include "poll/time_credit.h"
#include "poll/title.h"
#include "poll/user_day.h"
#include "terminal/caller_charset.h"
#include "pc/pc.h"
#include "terminal/output.h"
#include "pc/pc.h"
#include "terminal/serial.h"
#include "terminal/tick_watchdog.h"

int16_t sessionOpen;
char dropDirectory[DROP_DIRECTORY_MAX + 1];

namespace {
bool exitHookRegistered = false;

const char* dropKindName(DropFileKind kind) {
  switch (kind) {
    case DropFileKind::PcboardSys: return "PCBOARD.SYS";
    case DropFileKind::DoorSys: return "DOOR.SYS";
    case DropFileKind::DorinfoDef: return "DORINFO";
    case DropFileKind::CallinfoBbs: return "CALLINFO.BBS";
    case DropFileKind::GenericSys: return "GENERIC.SYS";
    case DropFileKind::Door32Sys: return "DOOR32.SYS";
    case DropFileKind::None: break;
  }
  return "none";
}

void logStart(const char* lineWord) {
  std::string line;
  if (lineWord)
    line = lineWord;  // the LINE: word named it
  else if (callerTerminal.localMode)
    line = "local";
  else
    line = "COM" + std::to_string(callerInfo.comPort) + (serialPort.useFossil ? "(FOSSIL)" : "");
  logEvent("start", "caller=" + logQuoted(callerInfo.userName) + " drop=" + dropKindName(callerInfo.dropKind) +
                        " line=" + logQuoted(line) + " speed=" + logQuoted(callerInfo.connectSpeed));
}

// The reason the session ended, as the watchdog, the clock or the sysop set
// it, and the host signal behind it; then the exit status.
void logEnd(int status) {
  static const char* const REASONS[] = {nullptr, "carrier-lost", "keyboard-timeout", "sysop-return", "time-expired"};
  if (exitReason < sizeof REASONS / sizeof REASONS[0] && REASONS[exitReason]) logEvent(REASONS[exitReason], "");
  if (const char* signal = pcBackend().stopSignalName()) logEvent("signal", std::string("name=") + signal);
  logEvent("exit", status < 0 ? std::string("status=unknown") : "status=" + std::to_string(status));
}

}  // namespace

void exitHook() {
  if (sessionOpen != 1) return;
  sessionOpen = 0;
  doorExit();
  logEnd(-1);  // the process is ending from elsewhere: its status is not known here
}

void rememberDropDirectory(const char* dropPath) {
  // Everything up to the last directory separator, or the drive alone.
  // Host behaviour: "/" separates directories as well as "\".
  const char* end = nullptr;
  for (const char* p = dropPath; *p; ++p)
    if (*p == '\\' || *p == '/') end = p + 1;
  if (!end && dropPath[0] && dropPath[1] == ':') end = dropPath + 2;
  size_t length = end ? static_cast<size_t>(end - dropPath) : 0;
  if (length > DROP_DIRECTORY_MAX) length = DROP_DIRECTORY_MAX;
  std::memcpy(dropDirectory, dropPath, length);
  dropDirectory[length] = '\0';
}

namespace {

void logRefusal(const char* formName, const char* why) {
  logEvent("refuse", "form=" + std::string(formName) + " why=" + logQuoted(why));
}

void answerPath(const char* formName) {
  if (!mayAnswerForm(formName)) {
    logRefusal(formName, "closed");
    return;
  }
  char formBase[FORM_NAME_MAX + 1];
  formBaseOf(formName, formBase);
  int rc = findAnswers(formBase, callerInfo.userName, answers);
  if (rc == -3) fileErrorStop = -1;
  if (rc < 0 || (rc == 1 && !settings.allowEdit)) {
    static const char* const WHY[] = {"lock not taken", "answer file cannot be read or created", "answered today"};
    logRefusal(formName, rc < 0 ? WHY[rc + 3] : "answered before, editing not allowed");
    terminal.newLine();
    terminal.newLine();
    terminal.print(rc == 1 ? "Sorry, you may only answer a poll once!" : "Sorry, you may only enter/edit a poll once per day");
    terminal.newLine();
    terminal.pause();
    return;
  }
  if (rc == 1) {
    terminal.newLine();
    terminal.print("Editing your previous answers...");
    terminal.newLine();
    terminal.pause();
  }
  if (answerForm(formName) == 0) {
    logRefusal(formName, sessionEnded ? "session ended while answering" : "caller quit before the end");
    return;
  }
  // Counted only once the answers are stored: a failed write (reported by
  // saveAnswers) earns nothing.
  int saved = saveAnswers(formBase, callerInfo.userName, answers);
  if (saved == -3) fileErrorStop = -1;
  if (saved == -1) {
    // The same caller answered on another node meanwhile.
    terminal.newLine();
    terminal.newLine();
    terminal.print("Sorry, you may only enter/edit a poll once per day");
    terminal.newLine();
    terminal.pause();
  }
  if (saved != 0) {
    logRefusal(formName, saved == -3   ? "lock not taken"
                         : saved == -1 ? "answered today on another node"
                                       : "answers could not be written");
    return;
  }
  bool earns = rc == 0 || settings.timeForEdit;
  if (earns) {
    ++pollsAnswered;
    answeredThisSession = 1;
  }
  logEvent("answer", "form=" + std::string(formName) + (rc == 1 ? " kind=edit" : " kind=first") +
                         (earns ? " earns=yes" : " earns=no"));
}

void resultsPath(const char* formName) {
  int rc = mayViewResults(formName, callerInfo.userName);
  if (rc == -3) fileErrorStop = -1;
  if (rc == 1) showResults(formName);
}

// The credit of the session, cut so the day's total stays within the maximum;
// never negative.
void grantCredit(UserDay& day) {
  if (!settings.giveTime) return;
  int16_t credit = sessionCredit();
  if (credit <= 0) return;
  if (credit + creditEarnedToday > settings.maxDailyTimeCredit) {
    credit = static_cast<int16_t>(settings.maxDailyTimeCredit - creditEarnedToday);
    if (credit < 0) credit = 0;
  }
  if (credit == 0) return;
  // After the host has said the line is gone no lock is taken, so the day's
  // record could not count these minutes: none are given, or the daily
  // maximum would not hold.
  if (pcBackend().lineHangUpSignalled()) return;
  // Recorded for the day only once handed over: a DOOR.SYS that could not
  // be rewritten (a full disk) gave the caller nothing.
  if (creditTime(credit)) day.current.credits = addMinutes(day.current.credits, credit);
}

// What the drop file decides over the settings. DOOR32.SYS carries no time
// credit back to any BBS, so there the door promises and counts none, as
// with #GiveTime:N; and its caller is known by the real name instead of the
// handle when the sysop asks for it.
void applyDropFileToSettings() {
  if (callerInfo.dropKind != DropFileKind::Door32Sys) return;
  settings.giveTime = 0;
  if (settings.useRealNames && callerInfo.realName[0] != '\0' &&
      std::strcmp(callerInfo.userName, callerInfo.realName) != 0) {
    std::strcpy(callerInfo.userName, callerInfo.realName);
    statusLineUpdate();
  }
}

}  // namespace

void runSession() {
  showTitle();
  readSettings();
  applyDropFileToSettings();
  UserDay day;
  day.load(callerInfo.userName);
  // A record that could not be loaded counts from nothing and is not written.
  creditEarnedToday = day.current.credits;

  char formName[FORM_NAME_MAX + 1] = {};
  while (!sessionEnded && fileErrorStop == 0) {
    MenuChoice choice = mainMenu();
    if (choice == MenuChoice::Exit) break;
    if (choice == MenuChoice::Information) {
      showInformation();
      continue;
    }
    if (chooseForm(formName) == 0) continue;
    if (choice == MenuChoice::Results)
      resultsPath(formName);
    else
      answerPath(formName);
  }
  if (fileErrorStop == 0) {
    terminal.newLine();
    grantCredit(day);
  }
  day.close();
}

int tallykinMain(int argc, char** argv) {
  hangUpOnCarrierLoss = 1;
  setInactivityLimits(2, 3);
  if (argc < 2) return 0;
  openDoorLog();
  const DoorWords words = readDoorWords(argv + 2, argc - 2);
  if (words.repeated) return DOOR_BAD_PORT;
  int rc = selectCallerCharset(&words.charset, words.charset ? 1 : 0, std::getenv("TALLYKIN_CHARSET"));
  if (rc != 0) return rc;
  rc = doorStart(argv[1], words.port, words.line, words.ansi);
  if (rc != 0) {
    sessionOpen = 0;
    logEvent("start-failed", "status=" + std::to_string(rc) + " why=" +
                                 logQuoted(startFailureText(rc, argv[1], words.port, words.line)));
    return rc;
  }
  logStart(words.line);
  sessionOpen = 1;
  if (!exitHookRegistered) {
    std::atexit(exitHook);
    exitHookRegistered = true;
  }
  rememberDropDirectory(argv[1]);
  rememberDropFilePath(argv[1]);
  runSession();

  newLine();
  printText("TALLYKIN  opinion polls for your board, one key per answer.");
  newLine();
  printText("Thanks for taking part: your answers count in every tally.");
  newLine();

  doorExit();
  sessionOpen = 0;
  logEnd(0);
  return 0;
}

void resetSession() {
  sessionOpen = 0;
  resetDoorLog();
  dropDirectory[0] = '\0';
}
