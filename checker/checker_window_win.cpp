/*
 * Runs the account checker window: it lists the mail accounts, counts down to automatic checks,
 * starts the external check program for each check and shows the result. open builds everything
 * and starts a 100 ms tick timer, and the tick drives the countdown. startCheck asks decideCheck
 * whether to run, then launchCheck writes a parameter file and starts qlchk32.exe. Progress
 * arrives as WM_COPYDATA reports, and an end message schedules endCheck through a short timer.
 * checkRunning_, restartAfterCheck_, unattended_ and messenger_.logFile are set when a check
 * starts and cleared again by endCheck or cancelCheck.
 */
#include "checker/checker_window_win.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <ctime>

#include "base/files.h"
#include "base/params.h"
#include "base/text.h"
#include "checker/checker_icons_win.h"
#include "checker/options_dialog_win.h"
#include "checker/pingla_texts.h"
#include "frame/codes.h"
#include "frame/copydata.h"
#include "receive/chk_start_contract.h"
#include "transport/account_file.h"
#include "transport/dialup_host_win.h"
#include "transport/network_start.h"
#include "transport/ras_connections_win.h"
#include "win/process_win.h"
#include "win/window_place_win.h"

namespace ql::checker {
namespace {

// One id space for the menu bar, the tray menu, the toolbar buttons and the accelerators, all
// dispatched by command(); kCmdRestore appears only in the tray menu.
enum Command {
  kCmdCheck = 1001,
  kCmdCancel,
  kCmdReset,
  kCmdOptions,
  kCmdStartQuillo,
  kCmdStartManager,
  kCmdStandBy,
  kCmdQuit,
  kCmdCountdownStart,
  kCmdCountdownPause,
  kCmdCountdownStop,
  kCmdCountdownReset,
  kCmdRestore,
};
// kTickTimer repeats every 100 ms. kEndTimer and kCloseTimer are 10 ms one-shots killed in their
// own handler, so the work runs after the current message has returned. kHangUpTimer fires once
// after 3 s.
enum Timer : UINT_PTR { kTickTimer = 10, kEndTimer, kBlinkTimer, kCloseTimer, kHangUpTimer };
enum Child { kListId = 200, kToolbarId, kStatusId };

// Used per column when the saved width list lacks exactly six entries or holds a non-positive
// entry; indexes match kColumnTexts.
constexpr int kDefaultWidths[6] = {26, 70, 40, 40, 52, 56};
constexpr int kColumnTexts[6] = {kColStatus, kColAccount, kColMails, kColNew, kColLoaded, kColTime};

// Local time as zero-padded HH:MM:SS, e.g. 09:05:03; the 16-byte buffer fits the 8 characters and
// the terminator.
std::string nowText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[16];
  wsprintfA(buf, "%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
  return buf;
}

// Used to test whether the main program, a receive run or a send run currently has a window.
bool anyWindowWith(const char* property) { return frame::findWindowByProperty(property) != nullptr; }

// A minimized window must be restored first, or showing it would leave it iconic.
void bringToFront(HWND w) {
  if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
  ShowWindow(w, SW_SHOW);
  SetForegroundWindow(w);
}

// prefix is stored already upper-cased; found stays null when no title matches.
struct TitleSearch {
  std::string prefix;
  HWND found = nullptr;
};

// A named callback: a lambda would not have the system's calling convention in 32-bit builds.
BOOL CALLBACK matchTitle(HWND w, LPARAM p) {
  // Returning TRUE continues the enumeration, and FALSE stops it at the first match. rfind(prefix,
  // 0) == 0 is a starts-with test. Titles are read into at most 255 characters.
  auto* s = reinterpret_cast<TitleSearch*>(p);
  char text[256] = {};
  GetWindowTextA(w, text, sizeof text);
  if (toUpperAnsi(text).rfind(s->prefix, 0) != 0) return TRUE;
  s->found = w;
  return FALSE;
}

// A top-level window whose text begins with `prefix` (upper-cased comparison).
HWND windowTitled(const std::string& prefix) {
  TitleSearch s{toUpperAnsi(prefix)};
  EnumWindows(&matchTitle, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// Starts a whole command line as the system would from a prompt (searching the program).
bool runCommandLine(std::string line, std::string& error) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    error = win::systemErrorText(GetLastError());
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace

// The properties let other programs find this window, and the two registered messages carry
// check-program and API notifications. A registration failure leaves trayMessage_ at 0, which
// handle() checks for.
CheckerWindow::CheckerWindow(const CheckerSetup& setup, frame::Messenger& messenger)
    : ModuleWindow(
          [&] {
            frame::ModuleWindowSetup s;
            s.properties = {frame::prop::kPingla, frame::prop::kBroadcast};
            s.notifyMessage = setup.messages.check;
            s.apiMessage = setup.messages.api;
            return s;
          }(),
          messenger, nullptr),
      setup_(setup) {
  trayMessage_ = RegisterWindowMessageA(frame::msg::kPinglaTray);
}

// The tray popup is never attached to the window, so it has to be destroyed here. The menu bar set
// with SetMenu goes with the window.
CheckerWindow::~CheckerWindow() {
  if (process_) CloseHandle(process_);
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
  if (trayMenu_) DestroyMenu(trayMenu_);
  for (HICON i : {normalIcon_, newMailIcon_, bigIcon_})
    if (i) DestroyIcon(i);
}

int CheckerWindow::ask(int text, int style) { return messenger_.show(pinglaText(text), style); }

// ---- settings ----

void CheckerWindow::readSettings() {
  // A missing file silently keeps the default settings; any other read failure reports an error
  // and also keeps them. The countdown interval is applied in both cases.
  const FileReadResult r = readWholeFile(setup_.userDir + std::string(kIniFileName));
  if (r.ok)
    settings_ = parsePinglaIni(r.bytes);
  else if (!r.notFound)
    messenger_.show(pinglaText(kIniReadFailed), frame::mb::kOk | frame::mb::kCritical);
  countdown_.setInterval(settings_.checkIntervall);
}

// Gathers the live state before writing: the active accounts, the six column widths as e.g.
// "26,70,40,40,52,56", and the window position as "state,left,top,right,bottom". rcNormalPosition
// keeps the restored size even while the window is maximized. Returns false after showing the
// error when the write fails.
bool CheckerWindow::saveSettings() {
  settings_.checkAccounts = rows_.checkAccountsValue();
  std::string widths;
  for (int c = 0; c < 6; ++c) widths += (c ? "," : "") + std::to_string(ListView_GetColumnWidth(list_.hwnd(), c));
  settings_.columnWidth = widths;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (GetWindowPlacement(hwnd(), &wp)) {
    const RECT& r = wp.rcNormalPosition;
    // 2 when maximized and 0 otherwise, so a minimized state is not recorded.
    const int state = IsZoomed(hwnd()) ? 2 : 0;
    settings_.windowPos = std::to_string(state) + "," + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                          std::to_string(r.right) + "," + std::to_string(r.bottom);
  }
  const std::string error = writeFileReplacing(setup_.userDir + std::string(kIniFileName), pinglaIniText(settings_));
  if (error.empty()) return true;
  messenger_.show(frame::withError(pinglaText(kIniSaveFailed), error), frame::mb::kOk | frame::mb::kCritical);
  return false;
}

// ---- building ----

void CheckerWindow::buildMenus() {
  // Builds the menu bar with two popups, a separate tray popup that mirrors most commands, and the
  // accelerator table.
  HMENU bar = CreateMenu();
  HMENU check = CreatePopupMenu();
  auto add = [](HMENU m, int id, int text) {
    AppendMenuA(m, MF_STRING, static_cast<UINT_PTR>(id), pinglaText(text).c_str());
  };
  add(check, kCmdCheck, kMenuCheckNow);
  add(check, kCmdCancel, kMenuCancel);
  AppendMenuA(check, MF_SEPARATOR, 0, nullptr);
  add(check, kCmdReset, kMenuResetMails);
  AppendMenuA(check, MF_SEPARATOR, 0, nullptr);
  add(check, kCmdOptions, kMenuOptions);
  AppendMenuA(check, MF_SEPARATOR, 0, nullptr);
  add(check, kCmdStartQuillo, kMenuStartQuillo);
  add(check, kCmdStartManager, kMenuStartManager);
  AppendMenuA(check, MF_SEPARATOR, 0, nullptr);
  add(check, kCmdStandBy, kMenuStandBy);
  AppendMenuA(check, MF_SEPARATOR, 0, nullptr);
  add(check, kCmdQuit, kMenuQuit);
  HMENU countdown = CreatePopupMenu();
  add(countdown, kCmdCountdownStart, kMenuCountdownStart);
  add(countdown, kCmdCountdownPause, kMenuCountdownPause);
  add(countdown, kCmdCountdownStop, kMenuCountdownStop);
  AppendMenuA(countdown, MF_SEPARATOR, 0, nullptr);
  add(countdown, kCmdCountdownReset, kMenuCountdownReset);
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(check), pinglaText(kMenuCheck).c_str());
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(countdown), pinglaText(kMenuCountdown).c_str());
  SetMenu(hwnd(), bar);

  trayMenu_ = CreatePopupMenu();
  // Menu texts may carry a tab followed by shortcut text, which the tray menu drops; when no tab
  // exists, npos keeps the whole text.
  auto plain = [&](int id, int text) {
    std::string t = pinglaText(text);
    AppendMenuA(trayMenu_, MF_STRING, static_cast<UINT_PTR>(id), t.substr(0, t.find('\t')).c_str());
  };
  plain(kCmdCheck, kMenuCheckNow);
  plain(kCmdReset, kMenuResetMails);
  AppendMenuA(trayMenu_, MF_SEPARATOR, 0, nullptr);
  plain(kCmdCountdownStart, kMenuCountdownStart);
  plain(kCmdCountdownPause, kMenuCountdownPause);
  plain(kCmdCountdownStop, kMenuCountdownStop);
  AppendMenuA(trayMenu_, MF_SEPARATOR, 0, nullptr);
  plain(kCmdStartQuillo, kMenuStartQuillo);
  plain(kCmdStartManager, kMenuStartManager);
  AppendMenuA(trayMenu_, MF_SEPARATOR, 0, nullptr);
  plain(kCmdRestore, kMenuRestore);
  AppendMenuA(trayMenu_, MF_SEPARATOR, 0, nullptr);
  plain(kCmdQuit, kMenuQuit);
  // Restore is the default item, shown in bold.
  SetMenuDefaultItem(trayMenu_, kCmdRestore, FALSE);

  // F11 checks, Ctrl+P and Ctrl+M start the other programs, and Esc minimizes, which hides the
  // window through WM_SIZE. The table reaches the message loop through accelerators().
  ACCEL keys[] = {
      {FVIRTKEY, VK_F11, kCmdCheck},
      {FVIRTKEY | FCONTROL, 'P', kCmdStartQuillo},
      {FVIRTKEY | FCONTROL, 'M', kCmdStartManager},
      {FVIRTKEY, VK_ESCAPE, kCmdStandBy},
  };
  // The count 4 must match the number of entries in keys.
  accelerators_ = CreateAcceleratorTableA(keys, 4);
}

void CheckerWindow::buildControls() {
  toolbar_.create(hwnd(), kToolbarId, TBSTYLE_LIST | CCS_TOP);
  // Text buttons: no room for pictures.
  SendMessageA(toolbar_.hwnd(), TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
  toolbar_.addButton(kCmdCheck, -1, pinglaText(kToolCheck), BTNS_AUTOSIZE);
  // The Cancel button reuses the menu text minus its first character.
  toolbar_.addButton(kCmdCancel, -1, pinglaText(kMenuCancel).substr(1), BTNS_AUTOSIZE);
  toolbar_.addSeparator();
  toolbar_.addButton(kCmdReset, -1, pinglaText(kToolReset), BTNS_AUTOSIZE);
  toolbar_.addButton(kCmdOptions, -1, pinglaText(kToolOptions), BTNS_AUTOSIZE);
  toolbar_.autoSize();
  // Cancel stays disabled until a check runs, as enableCheckCommands(false) enables it.
  toolbar_.enable(kCmdCancel, false);

  RECT none{};
  list_.create(hwnd(), kListId, none, LVS_REPORT | LVS_SHOWSELALWAYS);
  ListView_SetExtendedListViewStyle(list_.hwnd(), LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
  // Icons are added in state order 0 to 3, so showRow can use the row state's number directly as
  // the image index.
  stateImages_.create(16, 16, 4);
  for (int state = 0; state < 4; ++state) {
    HICON icon = rowStateIcon(state);
    stateImages_.addIcon(icon);
    DestroyIcon(icon);
  }
  list_.setSmallImages(stateImages_.handle());
  const auto widths = split(settings_.columnWidth, ',');
  for (int c = 0; c < 6; ++c) {
    int w = kDefaultWidths[c];
    // An entry such as "abc" or "0" keeps that column's default width; the others still take their
    // saved values.
    if (widths.size() == 6 && leadingInt(widths[c]) > 0) w = static_cast<int>(leadingInt(widths[c]));
    list_.addColumn(pinglaText(kColumnTexts[c]), w);
    // Columns 2 to 5 (counts and time) are right-aligned.
    if (c >= 2) {
      LVCOLUMNA col{};
      col.mask = LVCF_FMT;
      col.fmt = LVCFMT_RIGHT;
      SendMessageA(list_.hwnd(), LVM_SETCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
  }
  status_.create(hwnd(), kStatusId, true);
  // The first 120 pixels hold the interval text, and -1 stretches the countdown part to the right
  // edge.
  status_.setParts({120, -1});
}

// The list fills the space between the toolbar and the status bar. For example, a client height of
// 260, a toolbar of 26 and a status bar of 20 give a list at y 26 that is 214 high.
void CheckerWindow::layout() {
  RECT client;
  GetClientRect(hwnd(), &client);
  // Both bars are resized first so that the heights read below are current.
  toolbar_.autoSize();
  status_.autoSize();
  RECT tb;
  GetWindowRect(toolbar_.hwnd(), &tb);
  const int top = tb.bottom - tb.top;
  const int bottom = status_.height();
  MoveWindow(list_.hwnd(), 0, top, client.right, client.bottom - top - bottom, TRUE);
}

void CheckerWindow::placeWindow() { win::placeSavedWindow(hwnd(), settings_.windowPos); }

bool CheckerWindow::open() {
  if (!create("Pingla_Checker", "Pingla", WS_OVERLAPPEDWINDOW, 0, 420, 260)) return false;
  // Settings must be read before building, because buildControls uses the column widths and
  // placeWindow uses the window position.
  readSettings();
  normalIcon_ = checkerIcon(false, 16);
  newMailIcon_ = checkerIcon(true, 16);
  bigIcon_ = checkerIcon(false, 32);
  SendMessageA(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(normalIcon_));
  SendMessageA(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  buildMenus();
  buildControls();
  placeWindow();
  layout();
  tray_.add(hwnd(), trayMessage_, normalIcon_, "Pingla");
  fillList();
  // The countdown receives the milliseconds elapsed since this moment.
  tickStart_ = GetTickCount64();
  SetTimer(hwnd(), kTickTimer, 100, nullptr);
  if (settings_.checkAuto) startCountdown();
  showStatus();
  // With showInTray set, the window is not shown here and only the tray icon appears.
  if (!settings_.showInTray) {
    ShowWindow(hwnd(), SW_SHOWNORMAL);
    UpdateWindow(hwnd());
  }
  // Runs last, so the window, list and status are already in place when the check's decision
  // messages appear.
  if (settings_.checkOnStart) startCheck(CheckOrigin::Automatic, false);
  return true;
}

// ---- the list ----

void CheckerWindow::fillList() {
  // The accounts come from the Accounts folder, and settings_.checkAccounts decides which are
  // active; each row is added empty and then filled by showRow.
  rows_.fill(transport::listAccounts(setup_.userDir + "Accounts\\"), settings_.checkAccounts);
  list_.clear();
  for (std::size_t i = 0; i < rows_.rows().size(); ++i) {
    list_.addRow({});
    showRow(static_cast<int>(i));
  }
}

void CheckerWindow::showRow(int row) {
  // A negative index is ignored, so results from the rows_ lookups can be passed straight in.
  if (row < 0) return;
  const AccountRow& r = rows_.rows()[row];
  // The narrow first column shows the state's mark; its text comes as the row's tip.
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  item.iImage = static_cast<int>(r.state);
  SendMessageA(list_.hwnd(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  list_.setText(row, 1, r.name);
  list_.setText(row, 2, countText(r.mails));
  list_.setText(row, 3, countText(r.shownNew));
  list_.setText(row, 4, countText(r.loaded));
  list_.setText(row, 5, r.time);
}

std::vector<std::string> CheckerWindow::selectedNames() const {
  std::vector<std::string> out;
  // Starting at -1, ListView_GetNextItem walks the selected items and returns -1 after the last
  // one; indexes past the row table are skipped.
  for (int i = -1; (i = ListView_GetNextItem(list_.hwnd(), i, LVNI_SELECTED)) >= 0;)
    if (i < static_cast<int>(rows_.rows().size())) out.push_back(rows_.rows()[i].name);
  return out;
}

// ---- countdown ----

void CheckerWindow::startCountdown(int seconds) {
  // The interval is set again because the options dialog may have changed it.
  countdown_.setInterval(settings_.checkIntervall);
  countdown_.start(seconds);
  showStatus();
}

// Part 1 is rewritten only when its text changes, so the 100 ms tick does not redraw it each time.
void CheckerWindow::showStatus() {
  status_.setText(0, intervalText(settings_.checkIntervall));
  const std::string c = countdownText(countdown_);
  if (c != shownCountdown_) {
    shownCountdown_ = c;
    status_.setText(1, c);
  }
}

void CheckerWindow::tick() {
  // countdown_ reports when a check is due; the status is refreshed before the check starts.
  const bool due = countdown_.tick(GetTickCount64() - tickStart_);
  showStatus();
  if (due) startCheck(CheckOrigin::Automatic, false);
}

// ---- checks ----

void CheckerWindow::enableCheckCommands(bool on) {
  toolbar_.enable(kCmdCheck, on);
  toolbar_.enable(kCmdCancel, !on);
  HMENU menu = GetMenu(hwnd());
  EnableMenuItem(menu, kCmdCheck, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(menu, kCmdCancel, MF_BYCOMMAND | (on ? MF_GRAYED : MF_ENABLED));
  EnableMenuItem(trayMenu_, kCmdCheck, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

// Commands are re-enabled only when no check is running, so a refused overlapping request leaves
// the running check's Cancel usable. Full restarts the regular interval, DialUpRetry counts
// kDialUpRetrySeconds instead, and None leaves the countdown as it is.
void CheckerWindow::skipped(Restart restart) {
  if (!checkRunning_) enableCheckCommands(true);
  if (restart == Restart::Full) startCountdown();
  if (restart == Restart::DialUpRetry) startCountdown(kDialUpRetrySeconds);
}

// Gathers the current situation, lets decideCheck apply the rules (it may ask the user through the
// callback), then launches or falls back to skipped.
void CheckerWindow::startCheck(CheckOrigin origin, bool ctrlHeld) {
  const bool automatic = origin == CheckOrigin::Automatic;
  CheckSituation now;
  now.checkRunning = checkRunning_ != 0;
  if (!now.checkRunning) {
    enableCheckCommands(false);
    // A check the user starts while idle first clears the new-mail display.
    if (!automatic) resetNewMail();
  }
  now.mainRuns = anyWindowWith(frame::prop::kMain);
  now.receivingOrSending = anyWindowWith(frame::prop::kCheck) || anyWindowWith(frame::prop::kSend);
  if (automatic && settings_.checkOnlyWithDUN)
    now.dialUpActive = !transport::RasConnectionLister().activeConnectionNames().empty();
  // Unattended automatic checks write the checker's own messages to the log as well.
  unattended_ = automatic && settings_.checkSilent != 0 && !now.checkRunning;
  // The log file is set before the decision, so the decision's own messages are logged too.
  if (unattended_) messenger_.logFile = setup_.userDir + std::string(kLogFileName);
  const CheckDecision d = decideCheck(origin, settings_, now, [&] {
    return ask(kAskCheck, frame::mb::kYesNo | frame::mb::kQuestion) == frame::answer::kYes;
  });
  if (d.message) {
    const std::string text = d.internal ? pinglaText(kInternalError) + pinglaText(d.message) : pinglaText(d.message);
    messenger_.show(text, frame::mb::kOk | (d.internal ? frame::mb::kCritical : frame::mb::kExclamation));
  }
  if (!d.start) {
    // It is cleared only when this call could have set it; a running check keeps its setting.
    if (!now.checkRunning) messenger_.logFile.clear();
    return skipped(d.restart);
  }
  // Ctrl held on a user check limits it to the selected rows; otherwise all active accounts are
  // checked.
  std::vector<std::string> accounts = !automatic && ctrlHeld ? selectedNames() : rows_.activeNames();
  const bool started = !accounts.empty() && launchCheck(origin, accounts);
  if (accounts.empty()) messenger_.show(pinglaText(kNoAccountsActive), frame::mb::kOk | frame::mb::kCritical);
  if (!started) {
    messenger_.logFile.clear();
    // After a failed start, an automatic check, or a user check with checkResetUserCountdown set,
    // restarts the full countdown.
    return skipped(automatic || settings_.checkResetUserCountdown ? Restart::Full : Restart::None);
  }
  // Read and cleared by endCheck or cancelCheck.
  restartAfterCheck_ = restartsAfterCheck(origin, settings_);
}

bool CheckerWindow::launchCheck(CheckOrigin origin, const std::vector<std::string>& accounts) {
  // Totals start from zero so that endCheck sees only this run's new mails.
  totals_ = {};
  if (settings_.resetOnCheck) resetNewMail();
  ChkStart c;
  c.accounts = accounts;
  c.progDir = setup_.progDir;
  c.userDir = setup_.userDir;
  c.tempDir = setup_.tempDir;
  c.checkerWindow = reinterpret_cast<std::uintptr_t>(hwnd());
  c.askMode = askModeOf(settings_.newMailLoad);
  c.socketStart = setup_.socketStart;
  c.unattended = unattended_;
  // The result is ignored; if the folder already exists, the write below still works.
  CreateDirectoryA(withoutBackslash(setup_.tempDir).c_str(), nullptr);
  // The process id and tick count make the name unique, e.g. pingla1234_5678901.par.
  const std::string file = setup_.tempDir + "pingla" + std::to_string(GetCurrentProcessId()) + "_" +
                           std::to_string(GetTickCount64()) + ".par";
  std::string error = writeWholeFile(file, chkParameterString(c));
  HANDLE process = nullptr;
  if (error.empty()) {
    process = win::startProgram(setup_.progDir + "qlchk32.exe", std::string(receive::kChkPrefix) + file + "\\EC",
                                SW_SHOWNOACTIVATE);
    if (!process) {
      error = win::systemErrorText(GetLastError());
      // The parameter file is removed when the program could not be started.
      removeFile(file);
    }
  }
  if (!process) {
    messenger_.show(frame::withError(pinglaText(kCheckStartFailed), error), frame::mb::kOk | frame::mb::kCritical);
    return false;
  }
  if (process_) CloseHandle(process_);
  process_ = process;
  // 1 marks an automatic check and 2 one started by the user. The main program is told through the
  // API message, with the code in the low 16 bits of wParam.
  checkRunning_ = origin == CheckOrigin::Automatic ? 1 : 2;
  if (HWND main = frame::findWindowByProperty(frame::prop::kMain))
    PostMessageA(main, setup_.messages.api, static_cast<WPARAM>(static_cast<std::uint16_t>(frame::kCheckerStarted)), 0);
  return true;
}

void CheckerWindow::countReport(int code, const std::string& text) {
  // Connecting and disconnecting mark the named account's row as being checked, and a count report
  // updates its counts, time and totals_; any other code is ignored.
  if (code == frame::kConnecting || code == frame::kDisconnecting) {
    showRow(rows_.markChecking(text, code == frame::kConnecting));
  } else if (code == frame::kCountReport) {
    showRow(rows_.applyCountReport(text, nowText(), totals_));
  }
}

void CheckerWindow::endCheck() {
  // Both a run-ended and a receive-ended message can schedule this, and the guard makes the second
  // call do nothing.
  if (!checkRunning_) return;
  checkRunning_ = 0;
  if (process_) {
    CloseHandle(process_);
    process_ = nullptr;
  }
  rows_.clearChecking();
  for (std::size_t i = 0; i < rows_.rows().size(); ++i) showRow(static_cast<int>(i));
  // New mail is announced only when this run's totals counted any.
  if (totals_.newMails > 0) showNewMail();
  // A hang-up marker file defers the hang-up by 3 s to the kHangUpTimer handler.
  if (fileExists(transport::hangUpMarkerPath(setup_.progDir))) SetTimer(hwnd(), kHangUpTimer, 3000, nullptr);
  if (restartAfterCheck_) startCountdown();
  restartAfterCheck_ = false;
  enableCheckCommands(true);
  // Cleared after showNewMail, so its messages still reach the log during an unattended check.
  messenger_.logFile.clear();
  unattended_ = false;
}

void CheckerWindow::cancelCheck() {
  if (!checkRunning_) return;
  // Asks the check window to stop, if one exists, then treats the check as over at once without
  // waiting. Unlike endCheck it shows no new mail and schedules no hang-up.
  if (HWND check = frame::findWindowByProperty(frame::prop::kCheck))
    PostMessageA(check, setup_.messages.check, static_cast<WPARAM>(static_cast<std::uint16_t>(frame::kCancelCheck)), 0);
  checkRunning_ = 0;
  rows_.clearChecking();
  for (std::size_t i = 0; i < rows_.rows().size(); ++i) showRow(static_cast<int>(i));
  if (restartAfterCheck_) startCountdown();
  restartAfterCheck_ = false;
  enableCheckCommands(true);
  messenger_.logFile.clear();
  unattended_ = false;
}

// ---- the new-mail display ----

void CheckerWindow::showNewMail() {
  newMailShown_ = true;
  const std::string caption = pinglaText(kNewMailsCaption);
  SetWindowTextA(hwnd(), caption.c_str());
  // Each indicator has its own setting; the caption always changes.
  if (settings_.newMailIcon) tray_.change(newMailIcon_, caption);
  if (settings_.newMailBlink) startBlinking();
  playSound();
  if (settings_.newMailMessage && !settings_.checkSilent) {
    std::string names;
    // Account names are joined with ", ", e.g. "a, b".
    for (const auto& a : totals_.accountsWithNew) names += (names.empty() ? "" : ", ") + a;
    // The message box is modal. While it is open, messageOpen_ keeps WM_ACTIVATE from resetting
    // the display and kNewMainWindow from closing the window.
    messageOpen_ = true;
    messenger_.show(pinglaTexts().text(kNewMailsMessage, std::to_string(totals_.newMails)) + " " + names + ".",
                    frame::mb::kOk | frame::mb::kExclamation);
    messageOpen_ = false;
  }
  const NewMailProgram program = parseNewMailProgram(settings_.newMailProgramm);
  if (program.flag == 1 && !program.commandLine.empty()) {
    std::string error;
    if (!runCommandLine(program.commandLine, error))
      messenger_.show(frame::withError(pinglaText(kExternalProgramFailed), error),
                      frame::mb::kOk | frame::mb::kCritical);
  }
  // checkSilent suppresses the message box and starting the other programs, but the configured
  // external program still runs.
  if (!settings_.checkSilent) {
    if (settings_.newMailStartQuillo == 1) startQuillo();
    if (settings_.newMailStartQuillo == 2) startManager();
  }
}

// totals_ is not cleared here; kCmdReset clears it separately.
void CheckerWindow::resetNewMail() {
  newMailShown_ = false;
  SetWindowTextA(hwnd(), "Pingla");
  stopBlinking();
  tray_.change(normalIcon_, "Pingla");
}

void CheckerWindow::startBlinking() {
  // Records the current Scroll Lock toggle state, so stopping can restore it; the 500 ms timer
  // flips it.
  blink_.start((GetKeyState(VK_SCROLL) & 1) != 0);
  SetTimer(hwnd(), kBlinkTimer, 500, nullptr);
}

namespace {
void setScrollLock(bool on) {
  BYTE keys[256];
  if (!GetKeyboardState(keys)) return;
  // Only bit 0 of the key's state, the toggle state, is changed; if the state cannot be read,
  // nothing happens.
  keys[VK_SCROLL] = static_cast<BYTE>(on ? (keys[VK_SCROLL] | 1) : (keys[VK_SCROLL] & ~1));
  SetKeyboardState(keys);
}
}  // namespace

void CheckerWindow::stopBlinking() {
  KillTimer(hwnd(), kBlinkTimer);
  // blink_.stop() returns the Scroll Lock state to put back.
  if (blink_.blinking()) setScrollLock(blink_.stop());
}

void CheckerWindow::playSound() {
  const NewMailSound sound = parseNewMailSound(settings_.newMailSound);
  if (!sound.play) return;
  // With a sound card and a file, the sound plays asynchronously, and SND_NODEFAULT avoids the
  // default sound when the file cannot be played. Otherwise playsnd.exe is started, with the file
  // as its argument if one is set; a failed start is ignored.
  if (!sound.noSoundCard && !sound.file.empty()) {
    PlaySoundA(sound.file.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
    return;
  }
  std::vector<std::string> args;
  if (!sound.file.empty()) args.push_back(sound.file);
  std::string line = commandLine(setup_.progDir + "playsnd.exe", args);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const std::string exe = setup_.progDir + "playsnd.exe";
  if (CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

// ---- other programs ----

void CheckerWindow::startQuillo() {
  startOrBringForward(frame::findWindowByProperty(frame::prop::kMain), "quillo.exe", kQuilloStartFailed);
}

void CheckerWindow::startManager() {
  // The manager window is found by a case-insensitive title prefix.
  startOrBringForward(windowTitled("Quillo Mailbox-Manager"), "qlchk32.exe", kManagerStartFailed);
}

void CheckerWindow::startOrBringForward(HWND running, const char* program, int failedText) {
  if (running) return bringToFront(running);
  const std::string exe = setup_.progDir + program;
  if (!win::fileExists(exe)) {
    messenger_.show(pinglaText(kFileNotFound) + "\r\n" + exe + "\r\n" + pinglaText(failedText),
                    frame::mb::kOk | frame::mb::kCritical);
    return;
  }
  // Non-empty login text is passed on as "USERLOGIN=<text>;"; otherwise the program gets no
  // arguments.
  const std::string args = setup_.loginText.empty() ? "" : "USERLOGIN=" + setup_.loginText + ";";
  if (HANDLE p = win::startProgram(exe, args, SW_SHOWNORMAL))
    CloseHandle(p);
  else
    messenger_.show(frame::withError(pinglaText(failedText), win::systemErrorText(GetLastError())),
                    frame::mb::kOk | frame::mb::kCritical);
}

void CheckerWindow::showLog(HWND owner) {
  const std::string log = setup_.userDir + std::string(kLogFileName);
  if (!fileExists(log)) {
    // owner lets the message box sit over the options dialog that asked for it.
    messenger_.show(pinglaText(kLogEmpty), frame::mb::kOk | frame::mb::kInformation, {}, owner);
    return;
  }
  std::string error;
  if (!runCommandLine(commandLine("notepad.exe", {log}), error))
    messenger_.show(frame::withError(pinglaText(kLogShowFailed), error), frame::mb::kOk | frame::mb::kCritical, {},
                    owner);
}

void CheckerWindow::deleteLog(HWND owner) {
  // The log is removed only on a Yes answer.
  if (messenger_.show(pinglaText(kAskDeleteLog), frame::mb::kYesNo | frame::mb::kQuestion, {}, owner) !=
      frame::answer::kYes)
    return;
  removeFile(setup_.userDir + std::string(kLogFileName));
}

void CheckerWindow::openOptions() {
  OptionBoxes boxes = optionBoxesOf(settings_);
  OptionsDialogActions actions{[this](HWND o) { showLog(o); }, [this](HWND o) { deleteLog(o); }};
  // If the dialog is cancelled, nothing is changed or saved.
  if (!runOptionsDialog(hwnd(), boxes, actions)) return;
  const int before = settings_.checkIntervall;
  settings_ = takeOver(settings_, boxes);
  // A changed interval restarts the countdown only if it was running or paused, or if the old
  // interval was 0; for example, changing 0 to 10 starts it.
  if (settings_.checkIntervall != before) {
    if (countdown_.state() == CountdownState::Running || countdown_.state() == CountdownState::Paused || before == 0)
      startCountdown();
  }
  showStatus();
  saveSettings();
}

void CheckerWindow::restore() { bringToFront(hwnd()); }

void CheckerWindow::trayCallback(LPARAM mouse) {
  switch (static_cast<UINT>(mouse)) {
    case WM_LBUTTONUP:
      if (settings_.resetOnTrayClick) resetNewMail();
      return;
    case WM_LBUTTONDBLCLK: restore(); return;
    case WM_RBUTTONUP: {
      // Bringing the window forward before TrackPopupMenu, and posting WM_NULL after it, lets the
      // menu close when the user clicks elsewhere. TPM_RETURNCMD returns the chosen id, or 0 when
      // the menu is dismissed.
      SetForegroundWindow(hwnd());
      POINT p;
      GetCursorPos(&p);
      const int id = TrackPopupMenu(trayMenu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | TPM_RIGHTALIGN, p.x,
                                    p.y, 0, hwnd(), nullptr);
      PostMessageA(hwnd(), WM_NULL, 0, 0);
      if (id) command(id);
      return;
    }
    default: return;
  }
}

void CheckerWindow::command(int id) {
  switch (id) {
    // The high bit of GetKeyState means Ctrl is down while the command is being handled.
    case kCmdCheck: startCheck(CheckOrigin::User, (GetKeyState(VK_CONTROL) & 0x8000) != 0); return;
    case kCmdCancel: cancelCheck(); return;
    case kCmdReset:
      totals_ = {};
      resetNewMail();
      return;
    case kCmdOptions: openOptions(); return;
    case kCmdStartQuillo: startQuillo(); return;
    case kCmdStartManager: startManager(); return;
    case kCmdStandBy: ShowWindow(hwnd(), SW_MINIMIZE); return;
    case kCmdQuit: PostMessageA(hwnd(), WM_CLOSE, 0, 0); return;
    case kCmdCountdownStart: startCountdown(); return;
    case kCmdCountdownPause:
      countdown_.togglePause();
      showStatus();
      return;
    case kCmdCountdownStop:
      countdown_.stop();
      showStatus();
      return;
    case kCmdCountdownReset: startCountdown(); return;
    case kCmdRestore: restore(); return;
    default: return;
  }
}

bool CheckerWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The code is taken from wParam before the message is known; it is used only for the two
  // registered messages.
  const int code = frame::codeFromWParam(wParam);
  // The nonzero test keeps a failed registration from matching message 0.
  if (msg == trayMessage_ && trayMessage_ != 0) {
    if (wParam == kTrayIconId) trayCallback(lParam);
    return true;
  }
  if (msg == setup_.messages.check) {
    // The end is deferred to kEndTimer so that endCheck runs after this notification has returned.
    if (code == frame::kRunEnded && checkRunning_) SetTimer(hwnd(), kEndTimer, 10, nullptr);
    return true;
  }
  if (msg == setup_.messages.api) {
    switch (code) {
      case frame::kReceiveEnded:
        if (checkRunning_) SetTimer(hwnd(), kEndTimer, 10, nullptr);
        return true;
      case frame::kShowChecker: restore(); return true;
      case frame::kNewMainWindow:
        // Only lParam 0 is handled here; other values return false and go on to the base window.
        if (lParam == 0 && settings_.closeWithQuillo && !messageOpen_) SetTimer(hwnd(), kCloseTimer, 10, nullptr);
        return lParam == 0;
      case frame::kMainEvent:
        if (settings_.resetOnQuilloStart) resetNewMail();
        return true;
      case frame::kMainEvent2:
        // Only lParam 2 resets the display.
        if (lParam == 2 && settings_.resetOnQuilloStart) resetNewMail();
        return true;
      default: return false;
    }
  }
  switch (msg) {
    case WM_COPYDATA: {
      const auto* cd = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // The code comes from dwData and the text from the data bytes; the sender always gets TRUE.
      if (cd && cd->lpData)
        countReport(frame::codeFromWParam(cd->dwData),
                    frame::copyDataText(static_cast<const char*>(cd->lpData), cd->cbData));
      result = TRUE;
      return true;
    }
    case WM_TIMER:
      switch (wParam) {
        case kTickTimer: tick(); return true;
        case kEndTimer:
          KillTimer(hwnd(), kEndTimer);
          endCheck();
          return true;
        case kBlinkTimer: setScrollLock(blink_.toggle()); return true;
        case kCloseTimer:
          KillTimer(hwnd(), kCloseTimer);
          destroy();
          return true;
        case kHangUpTimer:
          KillTimer(hwnd(), kHangUpTimer);
          // The network is hung up only when no receive or send window still exists; the timeout
          // is passed in seconds.
          if (!anyWindowWith(frame::prop::kCheck) && !anyWindowWith(frame::prop::kSend)) {
            transport::DialupHostWin host(setup_.messages.api, [] {});
            transport::hangUpNetworkIfMarked(setup_.progDir, messenger_.timeoutMs / 1000, host);
          }
          return true;
        default: return false;
      }
    case WM_COMMAND:
      // Only menu and accelerator commands (lParam 0) and toolbar buttons are handled; other
      // controls' commands are ignored.
      if (lParam == 0 || reinterpret_cast<HWND>(lParam) == toolbar_.hwnd()) command(LOWORD(wParam));
      return true;
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(lParam);
      if (n->idFrom == kListId && n->code == LVN_GETINFOTIPA) {
        auto* tip = reinterpret_cast<NMLVGETINFOTIPA*>(lParam);
        if (tip->iItem >= 0 && tip->iItem < static_cast<int>(rows_.rows().size()) && tip->cchTextMax > 0)
          lstrcpynA(tip->pszText, rowStateText(rows_.rows()[tip->iItem].state).c_str(), tip->cchTextMax);
        return true;
      }
      if (n->idFrom == kListId && n->code == NM_DBLCLK) {
        const int row = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
        if (row >= 0 && row < static_cast<int>(rows_.rows().size())) {
          const RowState s = rows_.rows()[row].state;
          // Double-clicking toggles a row: active or active-checking becomes inactive, and any
          // other state becomes active. The new value is kept in memory and written by the next
          // saveSettings.
          rows_.setActive(row, !(s == RowState::Active || s == RowState::ActiveChecking));
          settings_.checkAccounts = rows_.checkAccountsValue();
          showRow(row);
        }
      }
      // Returning false lets default processing continue for every list notification except info
      // tips.
      return false;
    }
    case WM_SIZE:
      // Minimizing hides the window, leaving only the tray icon, from which restore brings it
      // back.
      if (wParam == SIZE_MINIMIZED) {
        ShowWindow(hwnd(), SW_HIDE);
        return true;
      }
      layout();
      return true;
    case WM_ACTIVATE:
      // The display is reset on activation only if new mail is shown, no message box is open, and
      // this window really is in the foreground.
      if (LOWORD(wParam) != WA_INACTIVE && settings_.resetOnActivate && !messageOpen_ && newMailShown_ &&
          GetForegroundWindow() == hwnd())
        resetNewMail();
      return false;
    case WM_CLOSE:
      // Refusing the question keeps the window open.
      if (settings_.askOnXClose && ask(kAskQuit, frame::mb::kYesNo | frame::mb::kQuestion) != frame::answer::kYes)
        return true;
      destroy();
      return true;
    default: return false;
  }
}

// Stopping the blinking first restores the user's Scroll Lock state. A running check is cancelled,
// then the settings are saved and the tray icon is removed.
void CheckerWindow::closing() {
  KillTimer(hwnd(), kTickTimer);
  stopBlinking();
  if (checkRunning_) cancelCheck();
  saveSettings();
  tray_.remove();
}

}  // namespace ql::checker
