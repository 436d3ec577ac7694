// The mailbox manager: one POP3 connection at a time, its mails in a list, and the actions on
// them. The POP3 work is MailboxSession's; this window shows it and keeps the states.
#include "receive/mailbox/mailbox_window_win.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <set>

#include "base/clock.h"
#include "base/ansi.h"
#include "base/files.h"
#include "classes/text_input_win.h"
#include "base/random_source.h"
#include "base/text.h"
#include "frame/codes.h"
#include "frame/module_window_win.h"
#include "maildriver/import_run.h"
#include "receive/chk_texts.h"
#include "receive/mailbox/mailbox_commands.h"
#include "receive/mailbox/mailbox_rules.h"
#include "receive/mailbox/mailbox_session.h"
#include "receive/mailbox/mailbox_settings.h"
#include "receive/mailbox/mailbox_state.h"
#include "receive/mailbox/mailbox_texts.h"
#include "receive/mailbox/state_icons_win.h"
#include "receive/mailbox/text_viewer_win.h"
#include "receive/receive_host_win.h"
#include "transport/account_file.h"
#include "transport/dialup_host_win.h"
#include "transport/network_start.h"
#include "transport/net_stat.h"
#include "transport/seen_mail_register.h"
#include "win/file_dialog_win.h"
#include "win/list_view_win.h"
#include "win/status_bar_win.h"
#include "win/toolbar_win.h"

namespace ql::receive::mailbox {
namespace {

using frame::Status;
namespace mb = frame::mb;

constexpr UINT_PTR kPumpTimer = 11;
// Every 10 s while Idle, a NOOP goes out on the open connection.
constexpr UINT_PTR kKeepAliveTimer = 12;
constexpr UINT_PTR kCloseBoxesTimer = 13;  // while a close waits for the running action
// Maps button index to command. Clicking button 6 runs the 20-line view, and its arrow offers the
// other counts. The order must match toolbarEnabled and toolTip.
constexpr int kToolbarCommands[kToolbarButtons] = {kCmdNextAccount, kCmdDisconnect, kCmdLoad,   kCmdLoadAndDelete,
                                                   kCmdDelete,      kCmdShowHeader, kCmdLines20, kCmdCancel};

std::string thousandsSeparator() {
  char sep[8] = {};
  // Takes up to 7 characters from the user locale; "." is used when the call fails.
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, sizeof sep) > 0) return sep;
  return ".";
}

// The locale's general date and time of a "Date" value.
std::string dateText(const std::string& value) {
  // A value that names no real date gives kUnknown, as does a failing format call. The value's
  // time zone is not converted.
  auto d = parseMailDate(value);
  if (!d) return std::string(kUnknown);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(d->year);
  st.wMonth = static_cast<WORD>(d->month);
  st.wDay = static_cast<WORD>(d->day);
  st.wHour = static_cast<WORD>(d->hour);
  st.wMinute = static_cast<WORD>(d->minute);
  st.wSecond = static_cast<WORD>(d->second);
  char date[64] = {}, time[64] = {};
  if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date) ||
      !GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, sizeof time))
    return std::string(kUnknown);
  return std::string(date) + " " + time;
}

frame::ModuleWindowSetup managerSetup(const ChkContext& ctx) {
  // Marks the window with the check and broadcast properties and wires the frame's messages from
  // the context.
  frame::ModuleWindowSetup s;
  s.properties = {frame::prop::kCheck, frame::prop::kBroadcast};
  s.notifyMessage = ctx.messages.check;
  s.cancelCode = frame::kCancelCheck;
  s.cancelDelayMs = 10;
  s.apiMessage = ctx.messages.api;
  s.endedCode = frame::kReceiveEnded;
  return s;
}

class MailboxWindow : public frame::ModuleWindow {
 public:
  explicit MailboxWindow(ChkContext& ctx)
      : ModuleWindow(managerSetup(ctx), ctx.messenger, reinterpret_cast<HWND>(ctx.params.actHwnd)), ctx_(ctx) {}

  HACCEL accelerators() const { return accel_; }

 protected:
  void started() override {
    // Settings load first because buildControls needs the column widths and placeWindow the
    // position; after a read error the defaults are used. The window enters NotConnected before it
    // is shown. With Check accounts, the first one is connected at once inside act, so a close in
    // the meantime waits for it.
    ctx_.messenger.title = chkTexts().text(kManagerCaption);
    std::string error;
    settings_ = loadSettings(ctx_.params.userDir + std::string(kSettingsFile), error);
    if (!error.empty()) say(mbText(kTxtIniReadFailed) + "\r\n" + error, mb::kOk | mb::kCritical);
    makeHost();
    buildControls();
    buildMenus();
    placeWindow();
    enter(WindowState::NotConnected);
    ShowWindow(hwnd(), settings_.windowPos && settings_.windowPos->state == 2 ? SW_SHOWMAXIMIZED : SW_SHOW);
    if (!checkAccounts_.empty()) act([this] { nextAccount(); });
  }

  bool handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    // The receive host sees every message first and may consume it. Commands run inside act, so a
    // command that lets messages through can nest another one.
    if (host_ && host_->handleMessage(msg, wParam, lParam)) return true;
    switch (msg) {
      case WM_COMMAND:
        act([this, id = LOWORD(wParam)] { command(id); });
        return true;
      case WM_NOTIFY:
        return notify(reinterpret_cast<NMHDR*>(lParam), result);
      case WM_SIZE:
        layout();
        return true;
      case WM_INITMENUPOPUP:
        enableMenus();
        return true;
      case WM_TIMER:
        // Keep-alive and the close timer do their work; the pump tick is answered with no work.
        if (wParam == kKeepAliveTimer) keepAlive();
        if (wParam == kPumpTimer) return true;  // only lets the blocking call's loop run
        if (wParam == kCloseBoxesTimer) closeOpenBoxes();
        return wParam == kKeepAliveTimer || wParam == kCloseBoxesTimer;
      case WM_CLOSE:
        close();
        return true;
      case WM_DESTROY: {
        // The column widths are read from the list here, while its window still exists.
        saveSettingsOnClose();
        // A dial-up connection that its module marked as ours goes down with the window.
        transport::DialupHostWin dialup(ctx_.messages.api, [] {});
        transport::hangUpNetworkIfMarked(ctx_.params.progDir, ctx_.messenger.timeoutMs / 1000, dialup);
        if (helpOpened_) WinHelpA(hwnd(), helpFile().c_str(), HELP_QUIT, 0);
        return false;  // the frame removes the properties and ends the loop
      }
      default:
        return false;
    }
  }

  // The frame's cancel request takes the same path as the cancel button.
  void cancelling() override { cancel(); }

 private:
  // ---- set-up ----

  void makeHost() {
    // The host links the POP3 connection, password prompt, network start and progress to this
    // window; reportNetworkStart shows the network step in panel 2.
    ReceiveHostSetup setup;
    setup.run.window = hwnd();
    setup.run.link = &link();
    setup.run.messenger = &ctx_.messenger;
    setup.run.progressCode = frame::kProgress;
    setup.run.passwordTitle = chkTexts().text(kPasswordTitle);
    setup.run.freshTargetCodes = {frame::kRunEnded, frame::kAccountDone};
    setup.network.window = hwnd();
    setup.network.apiMessage = ctx_.messages.api;
    setup.network.connectMessage = ctx_.messages.asyncPopConnect;
    setup.network.progDir = ctx_.params.progDir;
    setup.network.msgBoxTimeoutSeconds = 0;
    setup.checkMessage = ctx_.messages.check;
    setup.network.reportNetworkStart = [this] { progress(mbText(kTxtNetworkStarting)); };
    host_ = std::make_unique<ReceiveHostWin>(setup);
  }

  void buildControls() {
    status_.create(hwnd(), kIdStatus);
    // Panel edges lie at 120 and 350 pixels, the last part reaching the right edge: account, mail
    // count and progress.
    status_.setParts({120, 350, -1});
    toolbar_.create(hwnd(), kIdToolbar, CCS_TOP);
    SendMessageA(toolbar_.hwnd(), TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    SendMessageA(toolbar_.hwnd(), TB_LOADIMAGES, IDB_STD_SMALL_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL));
    const int images[kToolbarButtons] = {STD_FILEOPEN, STD_DELETE, STD_FILENEW, STD_CUT, STD_DELETE, STD_PROPERTIES,
                                         STD_FIND, STD_UNDO};
    for (int b = 0; b < kToolbarButtons; ++b) {
      // Separators before buttons 2, 5 and 7 group connecting, mail actions, viewers and cancel.
      if (b == 2 || b == 5 || b == 7) toolbar_.addSeparator();
      // Buttons 0 and 6 get an arrow; a click on it arrives as TBN_DROPDOWN and is handled in
      // notify.
      const bool dropDown = b == 0 || b == 6;
      toolbar_.addButton(kToolbarCommands[b], images[b], {}, dropDown ? BTNS_DROPDOWN : 0);
    }
    toolbar_.autoSize();
    RECT r{};
    list_.create(hwnd(), kIdList, r, WS_BORDER);
    // A row's image index is its MailState value, set in showRow.
    stateImages_ = createStateImages();
    list_.setSmallImages(stateImages_);
    for (int c = 0; c < kColumns; ++c) list_.addColumn(columnHeader(c), settings_.columnWidths[static_cast<std::size_t>(c)]);
    // Column 1 is right-aligned: the numbers are padded for the text sort, and read back from it.
    LVCOLUMNA col{};
    col.mask = LVCF_FMT;
    col.fmt = LVCFMT_RIGHT;
    SendMessageA(list_.hwnd(), LVM_SETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
    layout();
  }

  void buildMenus() {
    // The Check parameter is a comma list whose names are trimmed, with empty ones dropped. The
    // other accounts are all remaining ones, compared without case and sorted by their upper-case
    // ANSI form.
    auto names = split(ctx_.params.check, ',');
    for (auto& n : names)
      if (!trim(n).empty()) checkAccounts_.push_back(trim(n));
    for (const auto& n : transport::listAccounts(ctx_.accountsDir)) {
      const bool listed = std::any_of(checkAccounts_.begin(), checkAccounts_.end(), [&](const std::string& c) { return equalsNoCase(c, n); });
      if (!listed) otherAccounts_.push_back(n);
    }
    std::sort(otherAccounts_.begin(), otherAccounts_.end(), [](const std::string& a, const std::string& b) {
      return toUpperAnsi(a) < toUpperAnsi(b);
    });
    HMENU bar = CreateMenu();
    connectMenu_ = CreatePopupMenu();
    const bool any = !checkAccounts_.empty();
    // Without Check accounts the next-account entry is left out, and command() ignores its key
    // too.
    if (any) {
      AppendMenuA(connectMenu_, MF_STRING, kCmdNextAccount, ansi("&Nächsten Account verbinden\tF11").c_str());
      AppendMenuA(connectMenu_, MF_SEPARATOR, 0, nullptr);
    }
    appendAccounts(connectMenu_);
    AppendMenuA(connectMenu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(connectMenu_, MF_STRING, kCmdCancel, "A&bbrechen");
    AppendMenuA(connectMenu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(connectMenu_, MF_STRING, kCmdDisconnect, "&Verbindung trennen\tStrg+Q");
    AppendMenuA(connectMenu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(connectMenu_, MF_STRING, kCmdUndoDeletions, ansi("Gelöschte Mails &wiederherstellen").c_str());
    AppendMenuA(connectMenu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(connectMenu_, MF_STRING, kCmdQuit, "&Beenden");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(connectMenu_), "&Verbinden");

    mailMenu_ = CreatePopupMenu();
    AppendMenuA(mailMenu_, MF_STRING, kCmdLoad, "&Laden\tF4");
    AppendMenuA(mailMenu_, MF_STRING, kCmdLoadAndDelete, ansi("La&den && Löschen\tStrg+F4").c_str());
    AppendMenuA(mailMenu_, MF_STRING, kCmdDelete, ansi("Lös&chen\tEntf").c_str());
    AppendMenuA(mailMenu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(mailMenu_, MF_STRING, kCmdSaveAs, "&Speichern unter...\tStrg+S");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(mailMenu_), "&Mail");

    viewMenu_ = CreatePopupMenu();
    AppendMenuA(viewMenu_, MF_STRING, kCmdShowHeader, "&Header\tStrg+H");
    // Kept so enableMenus can grey its entries. It is item 1 of viewMenu_, and the item itself is
    // greyed by position.
    linesMenu_ = linesPopup(true);
    AppendMenuA(viewMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(linesMenu_), "&Beginn der Mail");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(viewMenu_), "An&zeigen");
    SetMenu(hwnd(), bar);

    // These are the keys named after the tabs in the menu entries; runMailboxWindow translates
    // them before dispatch.
    ACCEL keys[] = {
        {FVIRTKEY, VK_F11, kCmdNextAccount},          {FVIRTKEY | FCONTROL, 'Q', kCmdDisconnect},
        {FVIRTKEY, VK_F4, kCmdLoad},                  {FVIRTKEY | FCONTROL, VK_F4, kCmdLoadAndDelete},
        {FVIRTKEY, VK_DELETE, kCmdDelete},            {FVIRTKEY | FCONTROL, 'S', kCmdSaveAs},
        {FVIRTKEY | FCONTROL, 'H', kCmdShowHeader},   {FVIRTKEY | FCONTROL, 'Z', kCmdLines20},
        {FVIRTKEY | FCONTROL, 'A', kCmdSelectAll},    {FVIRTKEY, VK_F1, kCmdHelp},
    };
    accel_ = CreateAcceleratorTableA(keys, static_cast<int>(std::size(keys)));
  }

  static std::string ansi(const char* utf8) { return utf8ToAnsi(utf8); }
  std::string helpFile() const { return ctx_.params.progDir + "quillo.hlp"; }

  HMENU linesPopup(bool withKeys) {
    // The toolbar's copy is built without key texts and destroyed after use.
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, kCmdLines10, lineEntryCaption(10).c_str());
    AppendMenuA(m, MF_STRING, kCmdLines20, (lineEntryCaption(20) + (withKeys ? "\tStrg+Z" : "")).c_str());
    AppendMenuA(m, MF_STRING, kCmdLines30, lineEntryCaption(30).c_str());
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING, kCmdLinesFree, "&Frei...");
    return m;
  }

  // The entries of the "Check=" accounts, and "&Weitere Accounts" with the others.
  void appendAccounts(HMENU m) {
    // Ids run up from kCmdAccountFirst, Check accounts first and then the others; accountOfCommand
    // counts in the same order. With no Check accounts only a greyed placeholder is added, so the
    // other accounts are not offered either.
    int id = kCmdAccountFirst;
    if (checkAccounts_.empty()) {
      AppendMenuA(m, MF_STRING | MF_GRAYED, 0, mbText(kTxtNoAccounts).c_str());
      return;
    }
    for (const auto& n : checkAccounts_) AppendMenuA(m, MF_STRING, static_cast<UINT_PTR>(id++), n.c_str());
    if (otherAccounts_.empty()) return;
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    HMENU others = CreatePopupMenu();
    for (const auto& n : otherAccounts_) AppendMenuA(others, MF_STRING, static_cast<UINT_PTR>(id++), n.c_str());
    AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(others), "&Weitere Accounts");
  }

  std::string accountOfCommand(int id) const {
    // Example: with Check {A, B} and others {C}, id kCmdAccountFirst+2 gives i 2, which is past
    // the Check list and becomes 0 in the others, so C. An id below the first wraps to a huge
    // index and gives an empty name.
    std::size_t i = static_cast<std::size_t>(id - kCmdAccountFirst);
    if (i < checkAccounts_.size()) return checkAccounts_[i];
    i -= checkAccounts_.size();
    return i < otherAccounts_.size() ? otherAccounts_[i] : std::string();
  }
  bool isCheckAccount(const std::string& name) const {
    return std::any_of(checkAccounts_.begin(), checkAccounts_.end(), [&](const std::string& c) { return equalsNoCase(c, name); });
  }

  void placeWindow() {
    // A stored normal rectangle is moved onto the screen. Otherwise, including when the window was
    // maximised, it is centred at 760 x 480 cut to the screen size, which becomes its restored
    // size.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (settings_.windowPos && settings_.windowPos->state != 2) {
      const Rect r = fitToScreen(settings_.windowPos->rect, sw, sh);
      MoveWindow(hwnd(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
      return;
    }
    const int w = std::min(760, sw), h = std::min(480, sh);
    MoveWindow(hwnd(), (sw - w) / 2, (sh - h) / 2, w, h, TRUE);
  }

  void layout() {
    // Skipped until the list exists, because WM_SIZE already arrives during creation. The list
    // fills the space the toolbar and status bar leave.
    if (!list_.hwnd()) return;
    toolbar_.autoSize();
    status_.autoSize();
    RECT c{}, t{};
    GetClientRect(hwnd(), &c);
    GetWindowRect(toolbar_.hwnd(), &t);
    const int top = t.bottom - t.top;
    MoveWindow(list_.hwnd(), 0, top, c.right, c.bottom - top - status_.height(), TRUE);
  }

  // ---- states ----

  void enter(WindowState s) {
    // Ignored once closing, so state_ keeps the state the close found and busy() still reports it.
    if (closing_) return;
    state_ = s;
    // Both timers are reset on every change: the pump runs only while busy, and the keep-alive
    // only while Idle.
    KillTimer(hwnd(), kKeepAliveTimer);
    KillTimer(hwnd(), kPumpTimer);
    if (isBusy(s)) SetTimer(hwnd(), kPumpTimer, 100, nullptr);
    if (s == WindowState::Idle) SetTimer(hwnd(), kKeepAliveTimer, 10000, nullptr);
    // Buttons 2 to 6 need at least one listed mail.
    const bool mails = session_ && !session_->entries().empty();
    const auto on = toolbarEnabled(s, mails);
    for (int b = 0; b < kToolbarButtons; ++b) toolbar_.enable(kToolbarCommands[b], on[static_cast<std::size_t>(b)]);
    if (clearsList(s)) list_.clear();
    if (s == WindowState::NotConnected) accountName_.clear();
    if (showsAccount(s)) {
      status_.setText(0, " " + accountName_);
      status_.setText(1, " " + std::to_string(session_ ? session_->entries().size() : 0) + " " + mbText(kTxtMails));
    } else if (s == WindowState::NotConnected || s == WindowState::Connecting) {
      status_.setText(0, " " + mbText(kTxtNotConnected));
      status_.setText(1, " ");
      status_.setText(2, " ");
    }
    // Idle and NotConnected clear the progress panel.
    if (s == WindowState::Idle || s == WindowState::NotConnected) status_.setText(2, " ");
  }

  void progress(const std::string& text) {
    if (!closing_) status_.setText(2, " " + text);
  }

  int say(const std::string& text, int style) {
    // While closing, no box appears. The answer the style gives by itself is returned, so a
    // running action can unwind.
    if (closing_) return frame::automaticAnswer(style);
    return ctx_.messenger.show(text, style);
  }

  bool busy() const { return isBusy(state_); }

  // ---- list ----

  void fillList() {
    // Rows are added in entry order, mail 1 first; a later sort only rearranges them.
    list_.clear();
    if (!session_) return;
    for (std::size_t i = 0; i < session_->entries().size(); ++i) {
      const int row = list_.addRow("");
      showRow(row, session_->entries()[i]);
    }
  }

  void showRow(int row, const MailEntry& m) {
    const int state = static_cast<int>(m.state());
    list_.setText(row, 0, stateText(state));
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = state;
    SendMessageA(list_.hwnd(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    list_.setText(row, 1, numberText(m.number));
    list_.setText(row, 2, sizeText(m.size, thousands_));
    list_.setText(row, 3, m.from.empty() ? std::string(kUnknown) : m.from);
    list_.setText(row, 4, m.subject.empty() ? std::string(kUnknown) : m.subject);
    list_.setText(row, 5, dateText(m.date));
  }

  // The entry of a row: its server number is read back from column 1.
  MailEntry* entryOf(int row) {
    // Rows are matched by the number they show, not by position, so sorting does not break the
    // link. "  7" reads as 7 and gives entries[6], which relies on list() having numbered entry i
    // as i+1. Text that is out of range or unreadable gives null.
    if (!session_ || row < 0) return nullptr;
    const long n = static_cast<long>(toInt(trim(list_.text(row, 1)), 0));
    if (n < 1 || static_cast<std::size_t>(n) > session_->entries().size()) return nullptr;
    return &session_->entries()[static_cast<std::size_t>(n - 1)];
  }
  int rowOf(const MailEntry& m) {
    // A linear scan over all rows, each one reading column 1 back.
    for (int r = 0; r < list_.rowCount(); ++r)
      if (entryOf(r) == &m) return r;
    return -1;
  }
  void refresh(const MailEntry& m) {
    if (int r = rowOf(m); r >= 0) showRow(r, m);
  }

  // Selected rows that are not deleted, in list order.
  std::vector<MailEntry*> selectedUndeleted() {
    std::vector<MailEntry*> out;
    // LVM_GETNEXTITEM, starting from -1, walks the selection in list order until it returns -1.
    for (int r = -1; (r = static_cast<int>(SendMessageA(list_.hwnd(), LVM_GETNEXTITEM, r, LVNI_SELECTED))) >= 0;)
      if (MailEntry* m = entryOf(r); m && !m->deleted) out.push_back(m);
    return out;
  }
  MailEntry* focused() {
    const int r = static_cast<int>(SendMessageA(list_.hwnd(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    return entryOf(r);
  }

  void sortBy(int column) {
    // Each column keeps its own next direction and starts ascending: the first click on Size sorts
    // up, the second sorts down. compareRows reads the column and direction from the members set
    // here.
    const bool descending = sortDescending_[static_cast<std::size_t>(column)];
    sortDescending_[static_cast<std::size_t>(column)] = !descending;
    sortColumn_ = column;
    sortDescendingNow_ = descending;
    SendMessageA(list_.hwnd(), LVM_SORTITEMSEX, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&compareRows));
    const int f = static_cast<int>(SendMessageA(list_.hwnd(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (f >= 0) SendMessageA(list_.hwnd(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(f), FALSE);
  }
  // LVM_SORTITEMSEX passes row indexes as a and b, so the texts are read from those rows. The
  // comparison is case-insensitive on the shown text, so the padded numbers compare right-aligned.
  static int CALLBACK compareRows(LPARAM a, LPARAM b, LPARAM self) {
    auto* w = reinterpret_cast<MailboxWindow*>(self);
    const std::string ta = w->list_.text(static_cast<int>(a), w->sortColumn_);
    const std::string tb = w->list_.text(static_cast<int>(b), w->sortColumn_);
    const int c = lstrcmpiA(ta.c_str(), tb.c_str());
    return w->sortDescendingNow_ ? -c : c;
  }

  // ---- commands ----

  // Runs an action. A close asked for meanwhile (from a message box's loop or while a blocking
  // call let messages through) waits until the action has unwound, then ends the window.
  template <class F>
  void act(F action) {
    // actionDepth_ counts nested actions, since a message box or a call that lets messages through
    // can start another one. Only the outermost action ends a close asked for in the meantime.
    ++actionDepth_;
    action();
    --actionDepth_;
    if (actionDepth_ == 0 && closeAfterAction_) {
      closeAfterAction_ = false;
      KillTimer(hwnd(), kCloseBoxesTimer);
      finishClose(resetOnClose_);
    }
  }

  void command(int id) {
    // Cancel, select-all and help work while busy. The viewer's copy entries are not handled here,
    // and every other command is dropped while busy or closing.
    if (id == kCmdCancel) return cancel();
    if (id == kCmdSelectAll) {
      // Item -1 applies the state to every row; this happens only when the list has the focus.
      if (GetFocus() == list_.hwnd()) {
        LVITEMA item{};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        SendMessageA(list_.hwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
      }
      return;
    }
    if (id == kCmdHelp) {
      // helpOpened_ stays true once any call has succeeded, so WM_DESTROY sends HELP_QUIT.
      helpOpened_ = WinHelpA(hwnd(), helpFile().c_str(), HELP_CONTEXT, kHelpContext) || helpOpened_;
      return;
    }
    if (id == kCmdViewerCopy || id == kCmdViewerSelectAll) return;
    if (busy() || closing_) return;
    switch (id) {
      case kCmdNextAccount: return checkAccounts_.empty() ? void() : nextAccount();
      case kCmdDisconnect: return disconnect();
      case kCmdUndoDeletions: return void(undoDeletions(false));
      case kCmdQuit: return close();
      case kCmdLoad: return load(false);
      case kCmdLoadAndDelete: return load(true);
      case kCmdDelete: return deleteSelected();
      case kCmdShowHeader: return showHeader();
      case kCmdLines10: return showLines(10);
      case kCmdLines20: return showLines(20);
      case kCmdLines30: return showLines(30);
      case kCmdLinesFree: return showLinesAsked();
      case kCmdSaveAs: return saveAs();
      default:
        // Account entries connect by name. A Check account asks about a next account when its
        // mailbox is empty.
        if (id >= kCmdAccountFirst && id <= kCmdAccountLast) {
          const std::string name = accountOfCommand(id);
          if (!name.empty()) connectAccount(name, isCheckAccount(name));
        }
    }
  }

  bool notify(NMHDR* h, LRESULT& result) {
    if (h->hwndFrom == list_.hwnd() && h->code == LVN_COLUMNCLICK) {
      sortBy(reinterpret_cast<NMLISTVIEW*>(h)->iSubItem);
      return true;
    }
    if (h->hwndFrom == toolbar_.hwnd() && h->code == TBN_DROPDOWN) {
      auto* tb = reinterpret_cast<NMTOOLBARA*>(h);
      RECT r{};
      // The button's rectangle places the popup under it; without a rectangle there is only a
      // beep.
      if (!SendMessageA(toolbar_.hwnd(), TB_GETRECT, static_cast<WPARAM>(tb->iItem), reinterpret_cast<LPARAM>(&r))) {
        MessageBeep(0);
        return true;
      }
      // The rectangle's two corner points are mapped to screen coordinates.
      MapWindowPoints(toolbar_.hwnd(), nullptr, reinterpret_cast<POINT*>(&r), 2);
      HMENU popup = CreatePopupMenu();
      if (tb->iItem == kCmdNextAccount) {
        appendAccounts(popup);
        // Accounts are greyed while busy; command() would refuse them anyway.
        if (busy()) for (int id = kCmdAccountFirst; id <= kCmdAccountLast; ++id) EnableMenuItem(popup, static_cast<UINT>(id), MF_GRAYED);
      } else {
        DestroyMenu(popup);
        popup = linesPopup(false);
      }
      // A chosen entry arrives as WM_COMMAND to this window and goes through command().
      TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, 0, hwnd(), nullptr);
      DestroyMenu(popup);
      result = TBDDRET_DEFAULT;
      return true;
    }
    if (h->code == TTN_GETDISPINFOA) {
      auto* tip = reinterpret_cast<NMTTDISPINFOA*>(h);
      // The tip is found by the button's command id.
      for (int b = 0; b < kToolbarButtons; ++b)
        if (static_cast<int>(h->idFrom) == kToolbarCommands[b]) tip->lpszText = const_cast<char*>(toolTip(b));
      return true;
    }
    return false;
  }

  void enableMenus() {
    // Runs whenever a popup opens, so the entries reflect the state at that moment.
    MenuFacts f;
    f.busy = busy();
    f.connected = session_ != nullptr;
    f.mailsDeleted = session_ && session_->deletedCount() > 0;
    f.selectionHasUndeleted = !selectedUndeleted().empty();
    const MailEntry* m = focused();
    f.focusedRowUndeleted = m && !m->deleted;
    const MenuEnabling e = menuEnabling(f);
    auto set = [](HMENU menu, int id, bool on) { EnableMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    set(connectMenu_, kCmdCancel, e.cancel);
    set(connectMenu_, kCmdNextAccount, e.accounts);
    for (std::size_t i = 0; i < checkAccounts_.size() + otherAccounts_.size(); ++i) {
      const int id = kCmdAccountFirst + static_cast<int>(i);
      set(connectMenu_, id, e.accounts);
      // The connected account gets a check mark.
      CheckMenuItem(connectMenu_, static_cast<UINT>(id),
                    MF_BYCOMMAND | (session_ && equalsNoCase(accountOfCommand(id), accountName_) ? MF_CHECKED : MF_UNCHECKED));
    }
    set(connectMenu_, kCmdDisconnect, e.disconnect);
    set(connectMenu_, kCmdUndoDeletions, e.undoDeletions);
    set(connectMenu_, kCmdQuit, e.quit);
    for (int id : {kCmdLoad, kCmdLoadAndDelete, kCmdDelete, kCmdSaveAs}) set(mailMenu_, id, e.mail);
    set(viewMenu_, kCmdShowHeader, e.view);
    for (int id : {kCmdLines10, kCmdLines20, kCmdLines30, kCmdLinesFree}) set(linesMenu_, id, e.view);
    EnableMenuItem(viewMenu_, 1, MF_BYPOSITION | (e.view ? MF_ENABLED : MF_GRAYED));
  }

  // ---- connecting ----

  void nextAccount() {
    // Finds the first Check account not yet connected in this round, comparing upper-case names.
    // When all have been, the user may start a new round, with No as the default.
    auto next = [&]() -> std::string {
      for (const auto& n : checkAccounts_)
        if (!connectedAccounts_.count(toUpperAnsi(n))) return n;
      return {};
    };
    std::string name = next();
    if (name.empty()) {
      if (say(mbText(kTxtStartAgainAsk), mb::kYesNo | mb::kQuestion | mb::kDefButton2) != frame::answer::kYes) return;
      connectedAccounts_.clear();
      name = next();
    }
    if (!name.empty()) connectAccount(name, true);
  }

  void connectAccount(std::string name, bool asked) {
    // A loop rather than recursion: an empty mailbox may lead on to the next account, which runs
    // the next pass. Each pass drops the old connection first.
    for (;;) {
      if (session_) disconnectNow(true);
      enter(WindowState::Connecting);
      host_->resetCancel();
      auto r = transport::readAccount(ctx_.accountsDir, name, transport::AccountReader::Receive, ctx_.scramblerKey);
      if (!r.ok) {
        say(chkTexts().text(kAccountReadError, name) + "\r\n" + r.errorText, mb::kOk | mb::kCritical);
        return enter(WindowState::NotConnected);
      }
      account_ = r.account;
      account_.name = name;
      // Recorded before the checks below, so the next round also skips an incomplete account.
      connectedAccounts_.insert(toUpperAnsi(name));
      if (account_.popServer.empty() || account_.login.empty()) {
        say(chkTexts().text(kAccountIncomplete, name), mb::kOk | mb::kExclamation);
        return enter(WindowState::NotConnected);
      }
      registerPath_ = transport::seenMailRegisterPath(ctx_.accountsDir, name);
      // This account's seen-mail register decides the read state when listing.
      register_.load(registerPath_);
      progress(mbText(kTxtNetworkStarting));
      auto net = host_->network().bringUpNetwork(account_.socketStartCheck);
      if (net.status == Status::Cancelled || host_->cancelled()) return enter(WindowState::NotConnected);
      // A failed network start only asks; Yes tries to connect anyway.
      if (net.status == Status::Failed &&
          say(chkTexts().text(kNetworkFailedAsk) + "\r\n" + net.errorText, mb::kYesNo | mb::kCritical | mb::kDefButton2) !=
              frame::answer::kYes)
        return enter(WindowState::NotConnected);
      // logIn has already shown any error and entered NotConnected itself.
      if (!logIn()) return;
      long count = 0;
      // A session with default hooks, used only for STAT; the listing session is made in
      // listMails.
      MailboxSession probe(host_->pop(), {});
      if (probe.count(count) != Status::Done) {
        say(chkTexts().text(kConnectFailed, name) + "\r\n" + host_->popErrorText(), mb::kOk | mb::kCritical);
        return disconnectNow(true);
      }
      if (count > 0) {
        listMails();
        return;
      }
      // An empty mailbox drops the account's register.
      register_.drop(registerPath_);
      std::string follow;
      // Started from the Check list: offer the next unconnected Check account, or quitting when
      // none is left.
      if (asked) {
        std::string next;
        for (const auto& n : checkAccounts_)
          if (!connectedAccounts_.count(toUpperAnsi(n))) {
            next = n;
            break;
          }
        if (next.empty()) {
          // Yes ends the connection, resets the round and closes the window.
          if (say(mbText(kTxtNoMailsQuitAsk, name), mb::kYesNo | mb::kQuestion) == frame::answer::kYes) {
            disconnectNow(true);
            connectedAccounts_.clear();
            return close();
          }
        } else if (say(mbText(kTxtNoMailsNextAsk, name, next), mb::kYesNo | mb::kQuestion) == frame::answer::kYes) {
          follow = next;
        }
      } else {
        say(mbText(kTxtNoMails, name), mb::kOk | mb::kInformation);
      }
      if (follow.empty()) return disconnectNow(true);
      name = follow;
    }
  }

  // Connected and logged in, or back in the not connected state.
  bool logIn() {
    // No password is sent for ignorePassword. Otherwise the stored one is used, or the user is
    // asked; an empty answer ends the attempt.
    std::string password;
    if (!account_.ignorePassword) {
      password = account_.password;
      if (password.empty()) {
        password = host_->askPassword(chkTexts().text(kPasswordLabel, account_.name));
        // enter returns void, and the comma expression then yields false.
        if (password.empty()) return enter(WindowState::NotConnected), false;
      }
    }
    progress(mbText(kTxtConnecting, account_.name));
    auto c = host_->connect(transport::popEndpoint(account_));
    if (c.status == Status::Cancelled || host_->cancelled()) {
      host_->closeConnection();
      return enter(WindowState::NotConnected), false;
    }
    if (c.status != Status::Done) {
      say(chkTexts().text(kConnectFailed, account_.name) + "\r\n" + c.errorText, mb::kOk | mb::kCritical);
      host_->closeConnection();
      return enter(WindowState::NotConnected), false;
    }
    if (!host_->pop().login(account_.popUseApop != 0, account_.login, password)) {
      // A cancel during login shows no box.
      const bool cancelled = host_->cancelled();
      if (!cancelled)
        say(chkTexts().text(kConnectFailed, account_.name) + "\r\n" + chkTexts().text(kLoginFailed, account_.popServer) +
                "\r\n" + host_->popErrorText(),
            mb::kOk | mb::kCritical);
      host_->closeConnection();
      return enter(WindowState::NotConnected), false;
    }
    host_->pop().setLineMode(transport::LineMode::CrLf);
    // accountName_ is set only after a full login; enter() shows it in panel 0.
    accountName_ = account_.name;
    return true;
  }

  SessionHooks hooks() {
    SessionHooks h;
    // stop lets queued messages through and then reports whether to stop, from the host or from
    // the window's cancel flag.
    h.stop = [this] { return host_->letMessagesThrough() || cancelFlag_; };
    h.status = [this](const std::string& s) { progress(s); };
    // OK goes on with the next mail and Cancel stops the listing; the label reads like "3\12".
    h.headerFailed = [this](long i, const std::string& error) {
      const std::string label = std::to_string(i) + "\\" + std::to_string(session_->entries().size());
      return say(mbText(kTxtHeaderFailedListing, label) + "\r\n" + error, mb::kOkCancel | mb::kCritical) != frame::answer::kCancel;
    };
    return h;
  }

  void listMails() {
    // A fresh session for each listing; its entries replace the list.
    session_ = std::make_unique<MailboxSession>(host_->pop(), hooks());
    enter(WindowState::Listing);
    cancelFlag_ = false;
    const Status r = session_->list(register_);
    // The list is filled on every outcome, so a cancelled or failed listing still shows what was
    // gathered.
    fillList();
    if (r == Status::Failed && !host_->pop().isConnected()) {
      say(chkTexts().text(kConnectFailed, account_.name) + "\r\n" + host_->popErrorText(), mb::kOk | mb::kCritical);
      return disconnectNow(true);
    }
    // A close during the listing is finished by act, so the state is left alone.
    if (closing_) return;
    enter(WindowState::Idle);
    // Brought to the front, restored if minimised, once the listing is done.
    if (GetForegroundWindow() != hwnd()) {
      if (IsIconic(hwnd())) ShowWindow(hwnd(), SW_RESTORE);
      SetForegroundWindow(hwnd());
    }
  }

  void disconnect() {
    if (session_) disconnectNow(true);
  }

  // QUIT (the server commits the deletions), then the not connected state.
  void disconnectNow(bool show) {
    // With neither a session nor an open connection, only the state is set. show false skips the
    // Disconnecting step, as keepAlive does after losing the connection.
    if (!session_ && !host_->pop().isConnected()) return enter(WindowState::NotConnected);
    if (show) {
      enter(WindowState::Disconnecting);
      progress(mbText(kTxtDisconnecting, accountName_));
    }
    host_->closeConnection();
    session_.reset();
    enter(WindowState::NotConnected);
  }

  void keepAlive() {
    if (state_ != WindowState::Idle || !session_) return;
    // Killed during the NOOP so no second tick can start another while the call lets messages
    // through; it is re-armed only if the window is still Idle. A failed NOOP on a standing
    // connection is ignored.
    KillTimer(hwnd(), kKeepAliveTimer);
    if (session_->keepAlive() != Status::Done && !host_->pop().isConnected()) {
      say(chkTexts().text(kConnectFailed, accountName_) + "\r\n" + host_->popErrorText(), mb::kOk | mb::kCritical);
      return disconnectNow(false);
    }
    if (state_ == WindowState::Idle) SetTimer(hwnd(), kKeepAliveTimer, 10000, nullptr);
  }

  // ---- cancel, undo, close ----

  void cancel() {
    if (!busy()) return;
    // The flag is read by the session's stop hook and by the load and delete loops.
    cancelFlag_ = true;
    host_->cancel();
  }

  bool undoDeletions(bool afterCancel) {
    if (!session_) return false;
    // Any POP3 call still pending is cancelled, and messages are pumped for up to 3000 ms until it
    // returns. The cancel is then reset so RSET can go out. Every row is redrawn, the user is told
    // when this follows a cancel, and the result tells whether RSET succeeded.
    host_->pop().cancel();
    win::pumpUntil([this] { return !host_->pop().isBlocking(); }, 3000);
    host_->resetCancel();
    std::string error;
    const bool ok = session_->undoDeletions(error) == Status::Done;
    for (const auto& m : session_->entries()) refresh(m);
    if (afterCancel) say(mbText(kTxtUndoneByCancel), mb::kOk | mb::kExclamation);
    return ok;
  }

  void close() {
    if (closing_) return;
    // closing_ is set first, so enter, progress and say go quiet from here on.
    closing_ = true;
    ctx_.messenger.quiet = true;
    KillTimer(hwnd(), kKeepAliveTimer);
    KillTimer(hwnd(), kPumpTimer);
    if (actionDepth_ > 0) {
      // The action in progress gives up; the window ends when it has unwound. Deletions of an
      // action that did not finish are taken back; a question it shows is closed.
      resetOnClose_ = busy();
      // The flag and the host's cancel make the running call and the action's loop give up.
      cancelFlag_ = true;
      host_->cancel();
      closeAfterAction_ = true;
      // A box may be on its way up right now (the close came from its creation): asked again
      // on a timer, which the box's own loop dispatches, until the action has unwound.
      closeOpenBoxes();
      SetTimer(hwnd(), kCloseBoxesTimer, 100, nullptr);
      return;
    }
    finishClose(false);
  }

  // The message boxes and dialogs this thread shows now, answered as their Esc or Enter would.
  static void closeOpenBoxes() { EnumThreadWindows(GetCurrentThreadId(), &answerBox, 0); }

  // Visits every top-level window of the thread and returns TRUE to go on, so every open box is
  // answered. Only visible windows of the dialog class "#32770" count.
  static BOOL CALLBACK answerBox(HWND w, LPARAM) {
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (std::string(cls) != "#32770" || !IsWindowVisible(w)) return TRUE;
    // The button a user would take to get out: Cancel, else No, else OK. A message box
    // keeps its unused buttons hidden, and WM_CLOSE does not reach every kind of box.
    for (int id : {IDCANCEL, IDNO, IDOK}) {
      HWND button = GetDlgItem(w, id);
      if (button && IsWindowVisible(button)) {
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
      }
    }
    // A box with none of the three buttons gets WM_CLOSE.
    PostMessageA(w, WM_CLOSE, 0, 0);
    return TRUE;
  }

  void finishClose(bool reset) {
    // The checking property is removed first. With reset, RSET takes back the deletions of the
    // whole connection before it closes. destroy() then leads to WM_DESTROY, where the settings
    // are saved.
    frame::removeProperty(hwnd(), frame::prop::kChecking);
    if (session_) {
      if (reset) {
        host_->resetCancel();
        std::string error;
        session_->undoDeletions(error);
      }
      host_->closeConnection();
      session_.reset();
    }
    destroy();
  }

  // The window is to close once the running action has unwound: the action stops here.
  bool closedDuringAction() const { return closeAfterAction_; }

  void saveSettingsOnClose() {
    // Column widths are read back from the list.
    for (int c = 0; c < kColumns; ++c)
      settings_.columnWidths[static_cast<std::size_t>(c)] =
          static_cast<int>(SendMessageA(list_.hwnd(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    GetWindowPlacement(hwnd(), &p);
    // A minimised window keeps no position, so the next start centres it. A maximised one stores
    // state 2 with an empty rectangle, which placeWindow does not use.
    if (IsIconic(hwnd())) settings_.windowPos.reset();
    else if (IsZoomed(hwnd())) settings_.windowPos = WindowPos{2, {0, 0, 0, 0}};
    else {
      RECT r{};
      GetWindowRect(hwnd(), &r);
      settings_.windowPos = WindowPos{0, {r.left, r.top, r.right, r.bottom}};
    }
    const std::string e = saveSettings(ctx_.params.userDir + std::string(kSettingsFile), settings_);
    if (!e.empty()) say(mbText(kTxtIniSaveFailed) + "\r\n" + e, mb::kOk | mb::kCritical);  // silent while closing
    // The table is destroyed here, and runMailboxWindow stops translating once accelerators() is
    // null.
    if (accel_) DestroyAcceleratorTable(accel_);
    accel_ = nullptr;
  }

  // ---- load, delete ----

  std::string tempFileName() {
    // Up to 20000 draws of a name chk####~.tmp in the temp folder. The number is uniform() times
    // 9999, plus 1, with at least four digits, so 0.5 gives chk5000~.tmp. The first name not
    // present is used, and chk0000~.tmp after all draws.
    for (int draw = 0; draw < 20000; ++draw) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(random_.uniform() * 9999) + 1);
      std::string path = ctx_.params.tempDir + "chk" + digits + "~.tmp";
      if (!pathExists(path)) return path;
    }
    return ctx_.params.tempDir + "chk0000~.tmp";
  }

  void load(bool andDelete) {
    // Loads the selected undeleted mails one by one, stores each through importMail, and with
    // andDelete deletes each after storing. The list is disabled meanwhile. rows holds pointers
    // into the session's entries, which only list() resizes.
    auto rows = selectedUndeleted();
    if (rows.empty() || !session_) return;
    // Refused while a send window exists.
    if (frame::findWindowByProperty(frame::prop::kSend)) {
      say(mbText(kTxtAlreadySending), mb::kOk | mb::kExclamation);
      return;
    }
    EnableWindow(list_.hwnd(), FALSE);
    enter(WindowState::Loading);
    cancelFlag_ = false;
    host_->resetCancel();
    // The main window is looked up again and told that the manager is loading; kChecking marks the
    // run until it ends.
    link().lookUpMainAgain();
    frame::notifyNumber(link().target(), ctx_.messages.api, frame::kMailboxManagerLoads, reinterpret_cast<LPARAM>(hwnd()));
    frame::setProperty(hwnd(), frame::prop::kChecking);
    int stored = 0;
    // The importer gets this list for the inbox, and each stored name is added to it.
    std::vector<std::string> inboxFiles = fileNamesIn(account_.inboxDir);
    const std::size_t total = rows.size();
    bool cancelledHere = false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      MailEntry& m = *rows[k];
      // The entry index is the server number minus one.
      const std::size_t index = static_cast<std::size_t>(m.number - 1);
      const std::string label = std::to_string(k + 1) + "\\" + std::to_string(total);
      // Checked before each mail; a cancel keeps what was already stored.
      if (host_->letMessagesThrough() || cancelFlag_) {
        cancelledHere = true;
        break;
      }
      const std::string file = tempFileName();
      progress(mbText(kTxtLoading, label));
      m.loading = true;
      refresh(m);
      std::string error, storedName;
      bool deleteFailed = false;
      auto store = [&](const std::string& f) {
        mail::ImportRequest request;
        request.sourceFile = f;
        request.dirUser = ctx_.params.userDir;
        request.dirDest = account_.inboxDir;
        request.dirAttach = ctx_.attachDir;
        request.dirTemp = ctx_.params.tempDir;
        request.account = account_.name;
        // A mail already read arrives with state 2, an unread one with 0.
        request.addState = m.read ? 2 : 0;
        mail::ImportEnvironment env{clock_, random_, {}, [&](const std::string&) { return inboxFiles; }};
        const mail::ImportOutcome out = mail::importMail(request, env);
        if (!out.ok) {
          error = out.text;
          return false;
        }
        inboxFiles.push_back(out.text);
        storedName = out.text;
        ++stored;
        // The temp file is removed after a successful store, unless temp files are kept.
        if (!ctx_.keepTempFiles) std::remove(f.c_str());
        if (andDelete) progress(mbText(kTxtDeleting, std::to_string(m.number)));
        return true;
      };
      const Status r = session_->loadAndStore(index, file, andDelete, store, error, deleteFailed);
      m.loading = false;
      refresh(m);
      // On Cancelled the temp file is removed and the loop ends; the deletions are taken back
      // below.
      if (r == Status::Cancelled) {
        std::remove(file.c_str());
        cancelledHere = true;
        break;
      }
      // Failed (transfer) or Skipped (import refused): OK goes on and Cancel stops. A lost
      // connection also stops the loop.
      if (r == Status::Failed || r == Status::Skipped) {
        std::remove(file.c_str());
        const auto t = r == Status::Failed ? kSaveMailFailed : kInterpretMailFailed;
        if (say(chkTexts().text(t, std::to_string(m.number)) + "\r\n" + error, mb::kOkCancel | mb::kCritical) ==
            frame::answer::kCancel)
          break;
        if (!host_->pop().isConnected()) break;
        continue;
      }
      // The mail is stored even though DELE failed, so the run goes on.
      if (deleteFailed)
        say(chkTexts().text(kDeleteMailFailed, std::to_string(m.number)) + "\r\n" + error, mb::kOk | mb::kCritical);
      // The id goes into the register so the mail lists as read next time.
      if (!m.uid.empty()) register_.add(m.uid);
      // Reported as "account,accountDir,storedName".
      link().text(frame::kMailStored, account_.name + "," + account_.accountDir + "," + storedName);
    }
    // Closing takes the deletions back itself, without the message.
    if (cancelledHere && !closedDuringAction()) undoDeletions(true);
    // Saved on every outcome, so the ids of mails stored before a cancel are kept.
    register_.save(registerPath_);
    // The received-mail statistics count only stored mails, under today's date.
    if (stored > 0) {
      const LocalTime t = clock_.now();
      transport::addNetStatToFile(ctx_.params.userDir + std::string(transport::kNetStatFileName),
                                  transport::netStatDate(t.year, t.month, t.day), account_.name,
                                  transport::NetStatCount::Received, stored);
    }
    // The run ends: the property is removed, the main window and the broadcast are told, the
    // window goes Idle, and the list is re-enabled with the focus.
    frame::removeProperty(hwnd(), frame::prop::kChecking);
    if (stored > 0) link().text(frame::kAccountDone, account_.name + "," + account_.accountDir);
    link().number(frame::kRunEnded, -2);
    frame::broadcast(ctx_.messages.api, frame::kReceiveEnded, 0, hwnd());
    enter(WindowState::Idle);
    EnableWindow(list_.hwnd(), TRUE);
    SetFocus(list_.hwnd());
  }

  void deleteSelected() {
    // Marks the selected undeleted mails deleted with DELE, asking first unless dontAsk is set. A
    // cancel sends RSET, which takes back every deletion of the connection, not only this run's.
    auto rows = selectedUndeleted();
    if (rows.empty() || !session_) return;
    if (!settings_.dontAsk && say(mbText(kTxtDeleteAsk), mb::kYesNo | mb::kQuestion) != frame::answer::kYes) return;
    enter(WindowState::Deleting);
    cancelFlag_ = false;
    host_->resetCancel();
    bool cancelledHere = false;
    for (MailEntry* m : rows) {
      if (host_->letMessagesThrough() || cancelFlag_) {
        cancelledHere = true;
        break;
      }
      progress(mbText(kTxtDeleting, std::to_string(m->number)));
      std::string error;
      const Status r = session_->remove(static_cast<std::size_t>(m->number - 1), error);
      if (r == Status::Cancelled) {
        cancelledHere = true;
        break;
      }
      // A failed DELE asks: Cancel stops, and OK goes on with the next mail.
      if (r != Status::Done) {
        if (say(chkTexts().text(kDeleteMailFailed, std::to_string(m->number)) + "\r\n" + error,
                mb::kOkCancel | mb::kCritical) == frame::answer::kCancel)
          break;
        continue;
      }
      refresh(*m);
    }
    // A close in the meantime does its own reset and ends the window.
    if (closedDuringAction()) return;
    if (cancelledHere) undoDeletions(true);
    enter(WindowState::Idle);
  }

  // Each selected mail straight into a file the user names; not stored in the client.
  void saveAs() {
    // The dialog is shown once per mail, and cancelling it ends the whole command. An existing
    // file is deleted before loading; if that fails, the dialog comes again.
    auto rows = selectedUndeleted();
    if (rows.empty() || !session_) return;
    for (MailEntry* m : rows) {
      std::string path;
      for (;;) {
        win::FileDialogOptions o;
        o.owner = hwnd();
        o.title = mbText(kTxtSaveTitle);
        o.filter = "Mail Dateien (*.msg)|*.msg|Alle Dateien (*.*)|*.*";
        o.defaultExt = "msg";
        o.initialDir = lastSaveDir_;
        o.fileName = proposedSaveName(m->subject, m->from);
        if (!win::saveFileDialog(o, path)) return;
        if (!fileExists(path) || removeFile(path).empty()) break;
        say(mbText(kTxtCannotOverwrite), mb::kOk | mb::kExclamation);
      }
      // The folder of the last choice opens the next dialog.
      if (auto slash = path.find_last_of('\\'); slash != std::string::npos) lastSaveDir_ = path.substr(0, slash + 1);
      // The window is busy only during the transfer and Idle between mails, so each dialog is
      // shown while Idle.
      enter(WindowState::Loading);
      cancelFlag_ = false;
      host_->resetCancel();
      progress(mbText(kTxtLoading, labelOf(*m)));
      m->loading = true;
      refresh(*m);
      std::string error;
      // The mail is not stored in the client and not marked read.
      const Status r = session_->loadToFile(static_cast<std::size_t>(m->number - 1), path, error);
      m->loading = false;
      refresh(*m);
      if (closedDuringAction()) return;
      enter(WindowState::Idle);
      // A cancel removes the file, takes back the deletions with the message, and ends the
      // command.
      if (r == Status::Cancelled) {
        std::remove(path.c_str());
        undoDeletions(true);
        return;
      }
      // A failed load removes the file; OK goes on with the next mail.
      if (r != Status::Done) {
        std::remove(path.c_str());
        if (say(chkTexts().text(kSaveMailFailed, std::to_string(m->number)) + "\r\n" + error, mb::kOkCancel | mb::kCritical) ==
            frame::answer::kCancel)
          return;
      }
    }
  }

  // ---- viewers ----

  std::string labelOf(const MailEntry& m) const {
    // Reads like "4\17": the server number, then the mail count.
    return std::to_string(m.number) + "\\" + std::to_string(session_->entries().size());
  }

  void showHeader() {
    MailEntry* m = focused();
    if (!m || !session_) return;
    if (m->deleted) return void(say(mbText(kTxtAlreadyDeleted), mb::kOk | mb::kExclamation));
    // The header is fetched once, under the Listing state, which leaves only cancel enabled.
    if (!m->headerLoaded) {
      enter(WindowState::Listing);
      cancelFlag_ = false;
      host_->resetCancel();
      progress(mbText(kTxtLoadingHeader, labelOf(*m)));
      std::string error;
      const Status r = session_->loadHeader(static_cast<std::size_t>(m->number - 1), error);
      if (closedDuringAction()) return;
      enter(WindowState::Idle);
      if (r == Status::Cancelled) return void(undoDeletions(true));
      if (r != Status::Done) return void(say(mbText(kTxtHeaderFailed) + "\r\n" + error, mb::kOk | mb::kCritical));
    }
    // Shown as RTF with the header names in bold.
    showTextViewer(hwnd(), {mbText(kTxtHeader), headerRtf(m->header), true, false, {"Mail " + labelOf(*m), mbText(kTxtHeader), ""}});
  }

  void showLinesAsked() {
    std::string typed;
    classes::TextInputOptions o;
    o.title = mbText(kTxtLinesTitle);
    o.caption = mbText(kTxtLinesLabel);
    // Three characters at most. lineCountOf turns anything but 1 to 999 into no action, without a
    // message.
    o.maxLen = 3;
    if (!classes::dlgTextInput(hwnd(), o, typed)) return;
    if (auto n = lineCountOf(typed)) showLines(*n);
  }

  void showLines(int lines) {
    MailEntry* m = focused();
    if (!m || !session_) return;
    if (m->deleted) return void(say(mbText(kTxtAlreadyDeleted), mb::kOk | mb::kExclamation));
    // The TOP goes out only when fewer lines are cached than asked for.
    if (m->cachedLines < lines) {
      enter(WindowState::Listing);
      cancelFlag_ = false;
      host_->resetCancel();
      progress(mbText(kTxtLoadingLines, std::to_string(lines), labelOf(*m)));
      std::string error;
      const Status r = session_->firstLines(static_cast<std::size_t>(m->number - 1), lines, error);
      if (closedDuringAction()) return;
      enter(WindowState::Idle);
      if (r == Status::Cancelled) return void(undoDeletions(true));
      if (r != Status::Done) return void(say(mbText(kTxtMailReadFailed) + "\r\n" + error, mb::kOk | mb::kCritical));
    }
    if (m->firstLines.empty()) return void(say(mbText(kTxtMailEmpty), mb::kOk | mb::kExclamation));
    // Lines are counted as CR LF pairs plus one, so "a\r\nb" gives 2.
    int count = 1;
    for (std::size_t at = m->firstLines.find("\r\n"); at != std::string::npos; at = m->firstLines.find("\r\n", at + 2)) ++count;
    showTextViewer(hwnd(), {mbText(kTxtFirstLines), readableFirstLines(m->header, m->firstLines), false, true,
                            {"Mail " + labelOf(*m), std::to_string(count) + " " + mbText(kTxtLines), ""}});
  }

  ChkContext& ctx_;
  std::unique_ptr<ReceiveHostWin> host_;
  std::unique_ptr<MailboxSession> session_;
  MailboxSettings settings_;
  transport::Account account_;
  std::string accountName_;
  std::vector<std::string> checkAccounts_, otherAccounts_;
  std::set<std::string> connectedAccounts_;
  transport::SeenMailRegister register_;
  std::string registerPath_;
  WindowState state_ = WindowState::NotConnected;
  win::ListView list_;
  win::Toolbar toolbar_;
  win::StatusBar status_;
  HMENU connectMenu_ = nullptr, mailMenu_ = nullptr, viewMenu_ = nullptr, linesMenu_ = nullptr;
  HACCEL accel_ = nullptr;
  bool helpOpened_ = false;
  HIMAGELIST stateImages_ = nullptr;
  // Read once at construction and used by sizeText in every row.
  std::string thousands_ = thousandsSeparator();
  // For each column, the direction of its next sort.
  std::array<bool, kColumns> sortDescending_{};
  int sortColumn_ = 0;
  bool sortDescendingNow_ = false;
  // Set by cancel() and close(), and cleared when an action starts.
  bool cancelFlag_ = false;
  bool closing_ = false;
  bool closeAfterAction_ = false;
  std::string lastSaveDir_;
  // Tells finishClose whether to send RSET; set from busy() when a close interrupts an action.
  bool resetOnClose_ = false;
  // Nesting depth of act().
  int actionDepth_ = 0;
  SystemClock clock_;
  SeededRandom random_;
};

}  // namespace

int runMailboxWindow(ChkContext& ctx) {
  // Creates the 760 x 480 window and returns 1 if that fails, then starts its work. The message
  // loop runs until WM_QUIT, whose wParam becomes the result.
  MailboxWindow window(ctx);
  if (!window.create("QLCHK32_MailboxManager", chkTexts().text(kManagerCaption).c_str(), WS_OVERLAPPEDWINDOW, 0, 760, 480))
    return 1;
  window.startWork();
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    // Accelerators are checked before TranslateMessage, so F4, F11 and the Ctrl keys become
    // commands.
    if (window.accelerators() && TranslateAcceleratorA(window.hwnd(), window.accelerators(), &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return static_cast<int>(m.wParam);
}

}  // namespace ql::receive::mailbox
