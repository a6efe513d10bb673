// Entry and session flow.
#include "poll/session.h"

#include <cstdlib>
#include <cstring>

#include "door/caller_info.h"
#include "door/door_exit.h"
#include "door/door_start.h"
#include "door/door_words.h"
#include "door/minutes.h"
#include "poll/answer_files.h"
#include "poll/answer_form.h"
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
#include "terminal/output.h"
#include "pc/pc.h"
#include "terminal/tick_watchdog.h"

int16_t sessionOpen;
char dropDirectory[DROP_DIRECTORY_MAX + 1];

namespace {
bool exitHookRegistered = false;
}

void exitHook() {
  if (sessionOpen != 1) return;
  sessionOpen = 0;
  doorExit();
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

void answerPath(const char* formName) {
  if (!mayAnswerForm(formName)) return;
  char formBase[FORM_NAME_MAX + 1];
  formBaseOf(formName, formBase);
  int rc = findAnswers(formBase, callerInfo.userName, answers);
  if (rc == -3) fileErrorStop = -1;
  if (rc < 0 || (rc == 1 && !settings.allowEdit)) {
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
  if (answerForm(formName) == 0) return;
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
  if (saved == 0 && (rc == 0 || settings.timeForEdit)) {
    ++pollsAnswered;
    answeredThisSession = 1;
  }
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

}  // namespace

void runSession() {
  showTitle();
  readSettings();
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
  const DoorWords words = readDoorWords(argv + 2, argc - 2);
  if (words.repeated) return DOOR_BAD_PORT;
  int rc = selectCallerCharset(&words.charset, words.charset ? 1 : 0, std::getenv("TALLYKIN_CHARSET"));
  if (rc != 0) return rc;
  rc = doorStart(argv[1], words.port, words.line);
  if (rc != 0) {
    sessionOpen = 0;
    return rc;
  }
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
  return 0;
}

void resetSession() {
  sessionOpen = 0;
  dropDirectory[0] = '\0';
}
