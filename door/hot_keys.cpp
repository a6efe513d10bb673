// Sysop hot keys, chat, shell and display toggle.
#include "door/hot_keys.h"

#include "door/caller_info.h"
#include "door/pcboard_layout.h"
#include "door/status_line.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "terminal/port.h"
#include "terminal/serial.h"
#include "terminal/tick_watchdog.h"

int16_t lastFlagKey = FLAG_KEY_OTHER;
const char FLAG_LETTERS[2] = {'N', 'X'};

namespace {

constexpr uint16_t KEY_F3 = 0x3D00, KEY_F4 = 0x3E00, KEY_F5 = 0x3F00, KEY_F7 = 0x4100;
constexpr uint16_t KEY_F8 = 0x4200, KEY_F9 = 0x4300, KEY_F10 = 0x4400;
constexpr uint16_t KEY_ALT_H = 0x2300, KEY_ALT_X = 0x2D00, KEY_ALT_N = 0x3100;
constexpr uint16_t ESCAPE = 27;
constexpr uint16_t CARRIAGE_RETURN = 13;


bool chatting = false;

void toggleFlag(bool& flag, int offset) {
  flag = !flag;
  if (callerInfo.dropKind == DropFileKind::PcboardSys && !callerInfo.textDropFile && offset + 1 < pcboardCopy.length) {
    pcboardCopy.bytes[offset] = flag ? '-' : ' ';
    pcboardCopy.bytes[offset + 1] = flag ? '1' : '0';
  }
}

void toggleShown(bool& flag, int offset) {
  toggleFlag(flag, offset);
  statusLineUpdate();
}

void sysopFlagKey(int16_t index) {
  lastFlagKey = index;
  if (statusBusy) return;
  statusPage = STATUS_FLAG_CELL;
  statusLineDraw();
  statusBusy = 0;
}

// What either side typed, on both screens; a carriage return gets its line feed.
void chatEcho(uint16_t key) {
  char text[2] = {static_cast<char>(key), '\0'};
  printText(text);
  if (key == CARRIAGE_RETURN) printText("\n");
}

}  // namespace

void displayToggle() {
  toggleFlag(callerTerminal.displayOn, PCB_DISPLAY);
  if (!callerTerminal.displayOn) {
    clearLocalScreen();
    return;
  }
  setCursor(1, 1);
  printLocal("<Screen Display On>");
  statusLineHide();
  statusLineUpdate();
}

void sysopChat() {
  // F10 again inside chat is taken but starts nothing: a chat within a chat
  // would only nest the loop deeper with every press.
  if (chatting) return;
  chatting = true;
  clearScreen();
  printText("Press (ESC) to end chat mode. Sysop chat active. ");
  newLine();
  while (!sessionEnded) {
    if (uint16_t c = pollRemoteKey()) chatEcho(c);
    uint16_t k = pollLocalKey(KeyWait::Long);
    if (k == 0 || k > 0xFF) continue;  // nothing, or an extended key the hot keys left
    if (k == ESCAPE) break;
    chatEcho(k);
  }
  clearScreen();
  printText("\r\nSysop chat ended. ");
  chatting = false;
}

void sysopShell() {
  newLine();
  printText("Sysop has exited to DOS, please standby ...");
  newLine();

  disableInterrupts();
  tickWatchdog.watchdogBusy = 1;
  enableInterrupts();
  fullScreenWindow();
  uint8_t colour = localColour();

  // A missing command processor or one that cannot start is not reported:
  // the sysop sees it, and the session simply goes on.
  if (const char* program = dosEnvironment("COMSPEC")) dosExec(program);

  setLocalColour(colour);
  // A directly driven UART gets its interrupts re-armed, in case the shell's
  // programs touched the port.
  if (serialPort.portActive && !serialPort.useFossil && !callerTerminal.localMode) uartInit();
  disableInterrupts();
  tickWatchdog.watchdogBusy = 0;
  enableInterrupts();

  statusLineHide();
  statusLineUpdate();
  newLine();
  printText("Sysop has returned. Thanks for waiting. ");
  newLine();
}

bool sysopHotKey(uint16_t key) {
  switch (key) {
    case KEY_F5:
      sysopShell();
      return true;
    case KEY_F8:
      exitReason = SysopReturn;
      sessionEnded = 1;
      return true;
    case KEY_F9:
      displayToggle();
      return true;
    case KEY_F10:
      sysopChat();
      return true;
    default:
      break;
  }
  lastFlagKey = FLAG_KEY_OTHER;
  if (key == KEY_ALT_H) {
    statusLineNextPage();
    return true;
  }
  // DOOR32.SYS carries no flags or toggles back either, so it is left out like DOOR.SYS.
  if (callerInfo.dropKind == DropFileKind::DoorSys || callerInfo.dropKind == DropFileKind::CallinfoBbs ||
      callerInfo.dropKind == DropFileKind::Door32Sys)
    return false;
  switch (key) {
    case KEY_ALT_X:
      sysopFlagKey(FLAG_KEY_X);
      return true;
    case KEY_ALT_N:
      sysopFlagKey(FLAG_KEY_N);
      return true;
    case KEY_F3:
      toggleShown(callerInfo.printerOn, PCB_PRINTER);
      return true;
    case KEY_F7:
      toggleShown(callerInfo.callerAlarmOn, PCB_CALLER_ALARM);
      return true;
    case KEY_F4:
      toggleShown(callerInfo.pageBellOn, PCB_PAGE_BELL);
      return true;
    default:
      return false;
  }
}

void installSysopHooks() {
  InputHooks hooks = inputHooks();
  hooks.statusRedraw = statusLineUpdate;
  hooks.hotKey = sysopHotKey;
  setInputHooks(hooks);
}

void resetHotKeys() {
  lastFlagKey = FLAG_KEY_OTHER;
  chatting = false;
}
