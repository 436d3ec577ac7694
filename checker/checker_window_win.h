#pragma once
// The checker's window: the account list, menus, tool bar and status bar, the icon in the
// notification area, the countdown, the checks through qlchk32 and the new-mail display.
#include <windows.h>

#include <memory>
#include <string>

#include "checker/account_rows.h"
#include "checker/blink.h"
#include "checker/check_rules.h"
#include "checker/countdown.h"
#include "checker/pingla_settings.h"
#include "checker/tray_icon_win.h"
#include "frame/link_win.h"
#include "frame/module_window_win.h"
#include "win/image_list_win.h"
#include "win/list_view_win.h"
#include "win/status_bar_win.h"
#include "win/toolbar_win.h"

namespace ql::checker {

struct CheckerSetup {
  std::string progDir, userDir, tempDir;
  std::string socketStart;  // user.ini "SocketStartCheck"
  std::string loginText;    // passed on as "USERLOGIN=" to programs started from here
  frame::RegisteredMessages messages;
};

class CheckerWindow : public frame::ModuleWindow {
 public:
  CheckerWindow(const CheckerSetup& setup, frame::Messenger& messenger);
  ~CheckerWindow() override;
  // Creates the window and everything in it, reads the settings and starts the countdown.
  bool open();
  HACCEL accelerators() const { return accelerators_; }

 protected:
  bool handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void closing() override;

 private:
  // settings
  void readSettings();
  bool saveSettings();
  // building
  void buildMenus();
  void buildControls();
  void layout();
  void placeWindow();
  // the list
  void fillList();
  void showRow(int row);
  std::vector<std::string> selectedNames() const;
  // countdown and status bar
  void startCountdown(int seconds = 0);
  void showStatus();
  void tick();
  // checks
  void startCheck(CheckOrigin origin, bool ctrlHeld);
  void skipped(Restart restart);
  bool launchCheck(CheckOrigin origin, const std::vector<std::string>& accounts);
  void countReport(int code, const std::string& text);
  void endCheck();
  void cancelCheck();
  void enableCheckCommands(bool on);
  // the new-mail display
  void showNewMail();
  void resetNewMail();
  void startBlinking();
  void stopBlinking();
  void playSound();
  // other programs
  void startQuillo();
  void startManager();
  // Brings the running program forward, else starts `program` from the program folder.
  void startOrBringForward(HWND running, const char* program, int failedText);
  void showLog(HWND owner);
  void deleteLog(HWND owner);
  void openOptions();
  void restore();
  void trayCallback(LPARAM mouse);
  void command(int id);
  int ask(int text, int style);

  CheckerSetup setup_;
  PinglaSettings settings_;
  AccountRows rows_;
  CheckTotals totals_;
  Countdown countdown_;
  ScrollLockBlink blink_;
  TrayIcon tray_;
  UINT trayMessage_ = 0;
  HICON normalIcon_ = nullptr, newMailIcon_ = nullptr, bigIcon_ = nullptr;
  HACCEL accelerators_ = nullptr;
  HMENU trayMenu_ = nullptr;
  win::ImageList stateImages_;
  win::ListView list_;
  win::Toolbar toolbar_;
  win::StatusBar status_;
  ULONGLONG tickStart_ = 0;
  std::string shownCountdown_;
  int checkRunning_ = 0;  // 1 automatic, 2 by the user
  bool restartAfterCheck_ = false;
  bool messageOpen_ = false;
  bool unattended_ = false;
  bool newMailShown_ = false;
  HANDLE process_ = nullptr;
};

}  // namespace ql::checker
