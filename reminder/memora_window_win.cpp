/*
 * Memora's main window runs as the scheduler's host: open() reads the settings, draws the icons,
 * builds the menus and controls in that order, loads the store into the scheduler and shows the
 * window or keeps it hidden, and started() then makes the first due check and starts a one-second
 * timer. Menu, toolbar, accelerator and list events go through command() or the list notifications
 * to the scheduler. The scheduler calls back through sendToShow, writeStore, showMessage,
 * playSound and appointmentsChanged. memshow is launched on demand and its WM_COPYDATA reports are
 * handled here. closing() saves the settings and the store.
 */
#include "reminder/memora_window_win.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>

#include "base/files.h"
#include "base/text.h"
#include "frame/codes.h"
#include "frame/copydata.h"
#include "frame/message_table.h"
#include "frame/module_start_win.h"
#include "frame/start_params.h"
#include "reminder/date_display.h"
#include "reminder/memora_dialogs_win.h"
#include "reminder/memora_texts.h"
#include "reminder/store_file.h"
#include "win/message_window_win.h"
#include "win/process_win.h"
#include "win/window_place_win.h"

namespace ql::reminder {
namespace {

// Command IDs are shared by the menu items, toolbar buttons and accelerators, so WM_COMMAND
// handles them all through command().
enum Command {
  kCmdNew = 1001,
  kCmdEdit,
  kCmdExecute,
  kCmdDelete,
  kCmdOptions,
  kCmdStandBy,
  kCmdQuit,
  kCmdSelectAll,
};
// The minute timer is set to 1000 ms in started(); the queue timer (100 ms) and the commands timer
// (50 ms) are killed on each firing, so each acts as a one-shot.
enum Timer : UINT_PTR { kMinuteTimer = 10, kQueueTimer, kCommandsTimer };
enum Child { kListId = 200, kToolbarId, kStatusId };

// wide enough for the texts and the longest date format at the system font
constexpr int kDefaultWidths[4] = {64, 96, 176, 260};
// Column header texts, in the same order as kDefaultWidths.
constexpr int kColumnTexts[4] = {kColStatus, kColKind, kColDate, kColTitle};
// Passed to pumpUntil while waiting for memshow's kShowStarted report.
constexpr DWORD kShowStartLimitMs = 30000;  // memshow that never reports must not hold Memora

// Pictures drawn in code: 0 active, 1 inactive, 2..4 the kinds, and the program's icon.
HICON drawIcon(int picture, int size) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP color = CreateCompatibleBitmap(screen, size, size);
  // The monochrome mask starts white (transparent); the shape is painted black on it to mark the
  // opaque pixels.
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  ReleaseDC(nullptr, screen);
  static const COLORREF colors[] = {RGB(0, 160, 0),   RGB(170, 170, 170), RGB(40, 90, 200),
                                    RGB(200, 120, 0), RGB(180, 40, 150),  RGB(200, 40, 40)};
  HGDIOBJ old = SelectObject(dc, mask);
  PatBlt(dc, 0, 0, size, size, WHITENESS);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  // The margin scales with size: for 16, m = 2 and the shape spans 2..14.
  const int m = size / 8;
  // Pictures 0, 1 and 5 are circles; 2..4 are squares.
  if (picture <= 1 || picture == 5)
    Ellipse(dc, m, m, size - m, size - m);
  else
    Rectangle(dc, m, m, size - m, size - m);
  SelectObject(dc, color);
  // The colour bitmap is black outside the shape, so those pixels leave the screen unchanged where
  // the mask is white.
  PatBlt(dc, 0, 0, size, size, BLACKNESS);
  // picture indexes colors, so it must lie in 0..5.
  HBRUSH brush = CreateSolidBrush(colors[picture]);
  SelectObject(dc, brush);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  if (picture <= 1 || picture == 5)
    Ellipse(dc, m, m, size - m, size - m);
  else
    Rectangle(dc, m, m, size - m, size - m);
  if (picture == 5) {  // a clock face: two hands
    MoveToEx(dc, size / 2, size / 2, nullptr);
    LineTo(dc, size / 2, size / 4);
    MoveToEx(dc, size / 2, size / 2, nullptr);
    LineTo(dc, size * 3 / 4, size / 2);
  }
  // The bitmaps are deselected before the DC is deleted, so they are free when CreateIconIndirect
  // uses them.
  SelectObject(dc, old);
  DeleteObject(brush);
  DeleteDC(dc);
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = color;
  ii.hbmMask = mask;
  HICON icon = CreateIconIndirect(&ii);
  // CreateIconIndirect makes its own copies of the bitmaps, so these are deleted here.
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

// Every tray call uses the fixed ID kTrayIconId. The tip is copied with one byte to spare, so the
// zeroed last byte ends it.
NOTIFYICONDATAA trayData(HWND w, UINT flags, UINT message, HICON icon) {
  NOTIFYICONDATAA d{};
  d.cbSize = sizeof d;
  d.hWnd = w;
  d.uID = kTrayIconId;
  d.uFlags = flags;
  d.uCallbackMessage = message;
  d.hIcon = icon;
  std::strncpy(d.szTip, "Memora", sizeof d.szTip - 1);
  return d;
}

std::string kindText(long kind) {
  // Any kind other than recurring or reminder is shown as one-time.
  return memoraText(kind == kRecurring ? kKindRecurring : kind == kReminder ? kKindReminder : kKindOneTime);
}

}  // namespace

// The base's setup is built in a lambda because the base is constructed before any member.
// scheduler_ takes clock_, which is declared and so initialised before it.
MemoraWindow::MemoraWindow(const MemoraSetup& setup, frame::Messenger& messenger)
    : ModuleWindow(
          [&] {
            frame::ModuleWindowSetup s;
            s.properties = {prop::kMemora, frame::prop::kBroadcast};
            s.apiMessage = setup.messages.api;
            return s;
          }(),
          messenger, nullptr),
      setup_(setup),
      clock_(setup.clockFile),
      scheduler_(*this, clock_),
      storePath_(storePath(setup.userDir)) {
  // The same name gives the same message number system-wide. A result of 0 (failure) is excluded
  // in handle().
  trayMessage_ = RegisterWindowMessageA(kTrayMessageName);
}

// Only the accelerator table and the two window icons are owned here; the toolbar images were
// destroyed right after they were added.
MemoraWindow::~MemoraWindow() {
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
  for (HICON i : {icon_, bigIcon_})
    if (i) DestroyIcon(i);
}

// Every box shown by this window gets MB_SETFOREGROUND added.
int MemoraWindow::boxStyle(int style) const { return style | MB_SETFOREGROUND; }

int MemoraWindow::ask(int text, int style) {
  // While the window is hidden in the tray, the desktop owns the box, so the box still appears.
  return messenger_.show(memoraText(text), boxStyle(style), {}, IsWindowVisible(hwnd()) ? hwnd() : GetDesktopWindow());
}

void MemoraWindow::showMessage(int text, const std::string& detail) {
  const std::string t = detail.empty() ? memoraText(text) : frame::withError(memoraText(text), detail);
  messenger_.show(
      t, boxStyle(text == kTooMany || text == kWrongAppointment ? MB_OK | MB_ICONEXCLAMATION : MB_OK | MB_ICONHAND), {},
      IsWindowVisible(hwnd()) ? hwnd() : GetDesktopWindow());
}

// ---- settings ----

void MemoraWindow::readSettings() {
  const FileReadResult r = readWholeFile(setup_.userDir + std::string(kIniFileName));
  // A missing file quietly leaves the defaults. Any other read error is reported, and the defaults
  // stay as well.
  if (r.ok)
    settings_ = parseMemoraIni(r.bytes);
  else if (!r.notFound)
    showMessage(kIniReadFailed, setup_.userDir + std::string(kIniFileName) + ", " + r.errorText);
}

void MemoraWindow::saveSettings() {
  std::string widths;
  // Stored as "w0,w1,w2,w3,", e.g. "64,96,176,260,", and read back by buildControls.
  for (int c = 0; c < 4; ++c) widths += std::to_string(ListView_GetColumnWidth(list_.hwnd(), c)) + ",";
  settings_.columnWidth = widths;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  // The position is saved only while the window is shown and not minimised; otherwise the
  // windowPos read at start is written back unchanged.
  if (!IsIconic(hwnd()) && IsWindowVisible(hwnd()) && GetWindowPlacement(hwnd(), &wp)) {
    RECT r;
    GetWindowRect(hwnd(), &r);
    const int state = IsZoomed(hwnd()) ? 2 : 0;
    // When maximised, the state is 2 and the normal (restored) rectangle is saved, e.g.
    // "2,100,100,740,460".
    if (state == 2) r = wp.rcNormalPosition;
    settings_.windowPos = std::to_string(state) + "," + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                          std::to_string(r.right) + "," + std::to_string(r.bottom);
  }
  const std::string path = setup_.userDir + std::string(kIniFileName);
  const std::string error = writeFileReplacing(path, memoraIniText(settings_));
  // An empty result from writeFileReplacing means success.
  if (!error.empty()) showMessage(kIniSaveFailed, path + ", " + error);
}

// ---- building ----

void MemoraWindow::buildMenus() {
  HMENU bar = CreateMenu();
  auto add = [](HMENU m, int id, int text) {
    AppendMenuA(m, MF_STRING, static_cast<UINT_PTR>(id), memoraText(text).c_str());
  };
  HMENU program = CreatePopupMenu();
  add(program, kCmdOptions, kMenuOptions);
  AppendMenuA(program, MF_SEPARATOR, 0, nullptr);
  add(program, kCmdStandBy, kMenuStandBy);
  AppendMenuA(program, MF_SEPARATOR, 0, nullptr);
  add(program, kCmdQuit, kMenuQuit);
  HMENU appointment = CreatePopupMenu();
  add(appointment, kCmdNew, kMenuNew);
  add(appointment, kCmdEdit, kMenuEdit);
  add(appointment, kCmdExecute, kMenuExecute);
  AppendMenuA(appointment, MF_SEPARATOR, 0, nullptr);
  add(appointment, kCmdDelete, kMenuDelete);
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(program), memoraText(kMenuProgram).c_str());
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(appointment), memoraText(kMenuAppointment).c_str());
  // The bar is attached to the window, so it is destroyed along with it.
  SetMenu(hwnd(), bar);
  ACCEL keys[] = {
      {FVIRTKEY, VK_F5, kCmdNew},
      {FVIRTKEY, VK_F7, kCmdExecute},
      {FVIRTKEY, VK_DELETE, kCmdDelete},
      {FVIRTKEY, VK_ESCAPE, kCmdStandBy},
  };
  // Escape triggers stand-by, which minimises; WM_SIZE then hides the window. The message loop
  // gets the table through accelerators().
  accelerators_ = CreateAcceleratorTableA(keys, 4);
}

void MemoraWindow::buildControls() {
  toolbar_.create(hwnd(), kToolbarId, TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_TOP);
  // The list has room for 6 images; indices 0..4 are drawIcon's pictures 0..4. fillList uses 0/1
  // for the status and kind + 1 for the kind.
  images_.create(16, 16, 6);
  for (int p = 0; p < 5; ++p) {
    HICON i = drawIcon(p, 16);
    images_.addIcon(i);
    DestroyIcon(i);
  }
  toolbar_.setImages(images_.handle());
  // pictures: new = one-time mark, edit = recurring, execute = reminder, delete = inactive
  toolbar_.addButton(kCmdNew, 2, memoraText(kTipNew), BTNS_AUTOSIZE);
  toolbar_.addButton(kCmdEdit, 3, memoraText(kTipEdit), BTNS_AUTOSIZE);
  toolbar_.addButton(kCmdExecute, 4, memoraText(kTipExecute), BTNS_AUTOSIZE);
  toolbar_.addButton(kCmdDelete, 1, memoraText(kTipDelete), BTNS_AUTOSIZE);
  toolbar_.addSeparator();
  toolbar_.addButton(kCmdOptions, -1, memoraText(kTipOptions), BTNS_AUTOSIZE);
  toolbar_.addButton(kCmdStandBy, -1, memoraText(kTipStandBy), BTNS_AUTOSIZE);
  toolbar_.autoSize();

  RECT none{};
  list_.create(hwnd(), kListId, none, LVS_REPORT | LVS_SHOWSELALWAYS);
  ListView_SetExtendedListViewStyle(list_.hwnd(), LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
  list_.setSmallImages(images_.handle());
  // Each saved width is taken only if at least four entries exist and that entry is positive. E.g.
  // "80,0,200,300," gives 80, 96 (the default), 200, 300.
  const auto widths = split(settings_.columnWidth, ',');
  for (int c = 0; c < 4; ++c) {
    int w = kDefaultWidths[c];
    if (widths.size() >= 4 && leadingInt(widths[c]) > 0) w = static_cast<int>(leadingInt(widths[c]));
    list_.addColumn(memoraText(kColumnTexts[c]), w);
  }
  // These two columns have zero width; WM_NOTIFY stops them from being resized. newAppointment
  // finds rows by column 5.
  list_.addColumn("", 0);  // due time, the date column's sort key
  list_.addColumn("", 0);  // the appointment's ID
  status_.create(hwnd(), kStatusId, true);
  status_.setParts({120, -1});
}

void MemoraWindow::layout() {
  RECT client;
  GetClientRect(hwnd(), &client);
  toolbar_.autoSize();
  status_.autoSize();
  RECT tb;
  GetWindowRect(toolbar_.hwnd(), &tb);
  // The list starts 2 px below the toolbar and ends above the status bar; its height is clamped at
  // 0 for tiny windows.
  const int top = tb.bottom - tb.top + 2;
  MoveWindow(list_.hwnd(), 0, top, client.right, std::max<int>(0, client.bottom - top - status_.height()), TRUE);
}

void MemoraWindow::placeWindow() { win::placeSavedWindow(hwnd(), settings_.windowPos); }

bool MemoraWindow::open() {
  if (!create("Memora_Main", "Memora", WS_OVERLAPPEDWINDOW, 0, 640, 360)) return false;
  // The settings must be read before buildControls (column widths) and placeWindow.
  readSettings();
  icon_ = drawIcon(5, 16);
  bigIcon_ = drawIcon(5, 32);
  SendMessageA(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  SendMessageA(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  buildMenus();
  buildControls();
  placeWindow();
  layout();
  StoreLoad loaded = loadStoreFile(storePath_);
  // A read failure is reported, but whatever was loaded is still handed to the scheduler.
  if (!loaded.ok) showMessage(kStoreReadFailed, loaded.detail);
  // A non-empty storeBlocked_ makes writeStore refuse every save for the rest of the session.
  if (!loaded.writable) storeBlocked_ = loaded.detail;
  scheduler_.load(std::move(loaded.appointments));
  // With "/autoclose" and nothing due before tomorrow, this returns before the tray icon is added
  // or the window is shown.
  if (setup_.switches.autoclose && !scheduler_.activeDueBeforeTomorrow()) return false;
  if (settings_.showTrayIcon) showTray(true);
  fillList();
  showStatus();
  showCaption();
  messenger_.timeoutMs = frame::msgBoxTimeoutMs(frame::readUserIni(setup_.userDir, "MsgBoxTimeout", "0"));
  // "/hide" always hides. hideOnStart hides unless "/open" is given: hideOnStart=1 with "/open"
  // shows the window.
  const bool hide = setup_.switches.hide || (settings_.hideOnStart && !setup_.switches.open);
  if (!hide) {
    ShowWindow(hwnd(), SW_SHOWNORMAL);
    UpdateWindow(hwnd());
  }
  startWork();  // the first due check once the message loop runs
  return true;
}

// ---- the list ----

void MemoraWindow::fillList() {
  std::vector<const Appointment*> rows;
  for (const Appointment& a : scheduler_.appointments()) rows.push_back(&a);
  // Status sorts active ("1") after inactive ("0") ascending. Titles compare in lower case. The
  // date column and any other column compare the raw due string.
  auto key = [&](const Appointment* a) -> std::string {
    switch (sortColumn_) {
      case 0: return a->status == 1 ? "1" : "0";
      case 1: return std::to_string(a->kind);
      case 3: return toLowerAnsi(a->title);
      default: return a->due;
    }
  };
  // A stable sort keeps the scheduler's order among equal keys; descending order just swaps the
  // operands.
  std::stable_sort(rows.begin(), rows.end(), [&](const Appointment* x, const Appointment* y) {
    return sortDescending_ ? key(y) < key(x) : key(x) < key(y);
  });
  // The selection is kept by ID across the rebuild, because the row indices change.
  const std::vector<long> selected = selectedIds();
  // Redraw is off during the rebuild and the list is repainted once at the end.
  SendMessageA(list_.hwnd(), WM_SETREDRAW, FALSE, 0);
  list_.clear();
  for (const Appointment* a : rows) {
    const int row = list_.addRow(memoraText(a->status == 1 ? kStatusActive : kStatusInactive), a->status == 1 ? 0 : 1);
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // The ID in lParam is how selectedIds, focusedId and a click on a row map the row back to its
    // appointment.
    item.lParam = a->id;
    SendMessageA(list_.hwnd(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = 1;
    std::string kind = kindText(a->kind);
    item.pszText = kind.data();
    item.iImage = static_cast<int>(a->kind) + 1;
    SendMessageA(list_.hwnd(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    list_.setText(row, 2, displayDate(a->due, settings_.dateShowFormat));
    list_.setText(row, 3, a->title);
    list_.setText(row, 4, a->due);
    list_.setText(row, 5, std::to_string(a->id));
    if (std::find(selected.begin(), selected.end(), a->id) != selected.end())
      ListView_SetItemState(list_.hwnd(), row, LVIS_SELECTED, LVIS_SELECTED);
  }
  SendMessageA(list_.hwnd(), WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_.hwnd(), nullptr, TRUE);
  // The command states are refreshed once, 50 ms later. Restarting the timer merges a burst of
  // changes into one refresh.
  SetTimer(hwnd(), kCommandsTimer, 50, nullptr);
}

void MemoraWindow::sortBy(int column) {
  // Only the four visible columns sort. Clicking the current column flips the direction; a new
  // column starts ascending.
  if (column > 3) return;
  sortDescending_ = column == sortColumn_ ? !sortDescending_ : false;
  sortColumn_ = column;
  fillList();
}

std::vector<long> MemoraWindow::selectedIds() const {
  std::vector<long> ids;
  // Starting from -1, each call returns the next selected row, until -1 ends the loop.
  for (int i = -1; (i = ListView_GetNextItem(list_.hwnd(), i, LVNI_SELECTED)) >= 0;) {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = i;
    SendMessageA(list_.hwnd(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    ids.push_back(static_cast<long>(item.lParam));
  }
  return ids;
}

long MemoraWindow::focusedId() const {
  const int i = ListView_GetNextItem(list_.hwnd(), -1, LVNI_FOCUSED);
  // 0 means no row has the focus.
  if (i < 0) return 0;
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = i;
  SendMessageA(list_.hwnd(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  return static_cast<long>(item.lParam);
}

void MemoraWindow::showStatus() {
  status_.setText(0, countText(scheduler_.activeCount()));
  const std::string next = scheduler_.nextActiveDue();
  status_.setText(1, memoraText(kNextAppointment) + " " + displayDate(next, settings_.dateShowFormat));
}

void MemoraWindow::showCaption() {
  // Redrawn whenever the minute timer's tick reports true.
  const std::string caption = displayDate(clock_.now(), settings_.dateShowFormat) + "  -  Memora";
  SetWindowTextA(hwnd(), caption.c_str());
}

void MemoraWindow::refreshCommands() {
  // Edit needs a focused row. Execute and Delete only need some row to exist; their handlers check
  // the selection themselves.
  const bool any = list_.rowCount() > 0;
  const bool focused = any && ListView_GetNextItem(list_.hwnd(), -1, LVNI_FOCUSED) >= 0;
  HMENU menu = GetMenu(hwnd());
  const std::pair<int, bool> states[] = {{kCmdEdit, focused}, {kCmdExecute, any}, {kCmdDelete, any}};
  for (auto [id, on] : states) {
    toolbar_.enable(id, on);
    EnableMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  }
}

void MemoraWindow::appointmentsChanged() {
  fillList();
  showStatus();
}

// ---- the icon in the notification area ----

void MemoraWindow::showTray(bool on) {
  if (on == trayShown_) return;
  NOTIFYICONDATAA d = trayData(hwnd(), on ? NIF_MESSAGE | NIF_ICON | NIF_TIP : 0, trayMessage_, icon_);
  const BOOL ok = Shell_NotifyIconA(on ? NIM_ADD : NIM_DELETE, &d);
  // trayShown_ is true only after a successful add, so a failed add is tried again on the next
  // call with true.
  trayShown_ = on && ok;
}

void MemoraWindow::restore() {
  ShowWindow(hwnd(), IsIconic(hwnd()) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(hwnd());
}

// ---- memshow ----

bool MemoraWindow::sendToShow(const std::string& record, std::string& detail) {
  // A running memshow is found by its window property; otherwise one is launched and waited for.
  HWND show = frame::findWindowByProperty(prop::kMemoraShow);
  if (!show) {
    const std::string exe = memshowProgram(setup_.progDir);
    std::string line =
        exe + " " +
        memshowArguments(reinterpret_cast<std::uintptr_t>(hwnd()), setup_.progDir, setup_.userDir, storePath_);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNOACTIVATE;
    PROCESS_INFORMATION pi{};
    // Cleared before the launch, so only a report from this run counts; the WM_COPYDATA handler
    // sets it during pumpUntil.
    showStarted_ = false;
    // CreateProcessA needs a writable command line, hence line.data(). The program folder is the
    // working directory.
    if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, setup_.progDir.c_str(), &si,
                        &pi)) {
      detail = win::systemErrorText(GetLastError()) + ", " + exe;
      return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Pumps messages for up to 30 s, so memshow's kShowStarted WM_COPYDATA can arrive while the
    // wait lasts.
    if (!win::pumpUntil([&] { return showStarted_; }, kShowStartLimitMs)) {
      detail = memoraText(kShowNoReport) + ", " + exe;
      return false;
    }
    show = frame::findWindowByProperty(prop::kMemoraShow);
    if (!show) {
      detail = exe;
      return false;
    }
  }
  // SendMessageA is synchronous, so bytes stays valid while memshow reads it.
  const std::string bytes = frame::copyDataBytes(record);
  COPYDATASTRUCT cd{};
  cd.dwData = kShowRecord;
  cd.cbData = static_cast<DWORD>(bytes.size());
  cd.lpData = const_cast<char*>(bytes.data());
  SendMessageA(show, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd()), reinterpret_cast<LPARAM>(&cd));
  return true;
}

bool MemoraWindow::writeStore(const std::string& bytes, std::string& detail) {
  if (!storeBlocked_.empty()) {
    detail = storeBlocked_;  // what could not be read stays as it is
    return false;
  }
  // The result is not checked, so an existing Extras folder does not stop the save.
  CreateDirectoryA((setup_.userDir + "Extras").c_str(), nullptr);
  // saveStoreBytes returns error text; empty means saved.
  detail = saveStoreBytes(storePath_, bytes);
  return detail.empty();
}

void MemoraWindow::playSound() {
  const Sound s = parseSound(settings_.sound);
  if (s.kind == SoundKind::Wav) {
    // SND_NODEFAULT keeps a missing WAV file silent rather than playing the system default.
    PlaySoundA(s.file.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
  } else if (s.kind == SoundKind::Internal) {
    // The internal sound is played by starting playsnd.exe with "extra"; the process handle is
    // only closed, never waited on.
    if (HANDLE p = win::startProgram(setup_.progDir + "playsnd.exe", "extra", SW_SHOWNOACTIVATE)) CloseHandle(p);
  }
}

void MemoraWindow::started() {
  scheduler_.tick();  // the first check: what fell due while Memora was not running
  // Fires every second; scheduler_.tick decides whether anything changed.
  SetTimer(hwnd(), kMinuteTimer, 1000, nullptr);
}

void MemoraWindow::startQueueTimer() { SetTimer(hwnd(), kQueueTimer, 100, nullptr); }

// ---- commands ----

void MemoraWindow::newAppointment() {
  // Refuses a new appointment at kMaxAppointments with a warning, before the dialog opens.
  if (scheduler_.appointments().size() >= kMaxAppointments) return showMessage(kTooMany, {});
  // Lets the dialog show boxes with this window's style under an owner of its choosing.
  MessageShower message = [this](int text, int style, HWND owner) {
    return messenger_.show(memoraText(text), boxStyle(style), {}, owner);
  };
  Appointment a;
  // The scheduler is told a dialog is open for exactly as long as the dialog runs.
  scheduler_.setDialogOpen(true);
  const bool ok = runAppointmentDialog(hwnd(), settings_, clock_, nullptr, a, message);
  scheduler_.setDialogOpen(false);
  if (!ok) return;
  const long id = scheduler_.add(std::move(a));
  // id 0 skips the search. Otherwise the hidden ID column finds the new row, every selection is
  // cleared (-1), and that row is selected, focused and scrolled into view.
  for (int i = 0; id && i < list_.rowCount(); ++i)
    if (toInt(list_.text(i, 5)) == id) {
      ListView_SetItemState(list_.hwnd(), -1, 0, LVIS_SELECTED);
      ListView_SetItemState(list_.hwnd(), i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      ListView_EnsureVisible(list_.hwnd(), i, FALSE);
    }
}

void MemoraWindow::editAppointment() {
  const long id = focusedId();
  const Appointment* current = scheduler_.find(id);
  if (!current) return;
  // Copied so the dialog works on its own original and not on a pointer into the scheduler's list.
  const Appointment before = *current;
  MessageShower message = [this](int text, int style, HWND owner) {
    return messenger_.show(memoraText(text), boxStyle(style), {}, owner);
  };
  Appointment a;
  scheduler_.setDialogOpen(true);
  const bool ok = runAppointmentDialog(hwnd(), settings_, clock_, &before, a, message);
  scheduler_.setDialogOpen(false);
  // Replaced by the ID taken before the dialog opened.
  if (ok) scheduler_.replace(id, std::move(a));
}

void MemoraWindow::deleteAppointments() {
  const std::vector<long> ids = selectedIds();
  if (ids.empty()) return;
  // Only Yes deletes.
  if (ask(kAskDelete, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  scheduler_.remove(ids);
}

void MemoraWindow::toggleSelected() {
  scheduler_.toggleStatus(selectedIds());
  appointmentsChanged();
}

void MemoraWindow::openOptions() {
  MessageShower message = [this](int text, int style, HWND owner) {
    return messenger_.show(memoraText(text), boxStyle(style), {}, owner);
  };
  // The dialog edits a copy; settings_ changes only when it returns true.
  MemoraSettings s = settings_;
  // Plays the value chosen in the dialog by swapping it in for one call, then restores the saved
  // sound.
  auto test = [this](const std::string& value) {
    const std::string saved = settings_.sound;
    settings_.sound = value;
    playSound();
    settings_.sound = saved;
  };
  if (!runOptionsDialog(hwnd(), s, clock_, message, test)) return;
  // Both comparisons must be made before settings_ is overwritten.
  const bool trayChanged = s.showTrayIcon != settings_.showTrayIcon;
  const bool formatChanged = s.dateShowFormat != settings_.dateShowFormat;
  settings_ = s;
  if (trayChanged) showTray(settings_.showTrayIcon != 0);
  if (formatChanged) {
    fillList();
    showStatus();
    showCaption();
  }
}

void MemoraWindow::command(int id) {
  switch (id) {
    case kCmdNew: newAppointment(); return;
    case kCmdEdit: editAppointment(); return;
    case kCmdExecute:
      if (!selectedIds().empty()) scheduler_.executeNow(selectedIds());
      return;
    case kCmdDelete: deleteAppointments(); return;
    case kCmdOptions: openOptions(); return;
    // WM_SIZE hides the minimised window, leaving it reachable only through the tray or the API
    // code.
    case kCmdStandBy: ShowWindow(hwnd(), SW_MINIMIZE); return;
    case kCmdQuit:
      // Set so WM_CLOSE skips the quit question.
      ending_ = true;
      destroy();
      return;
    default: return;
  }
}

bool MemoraWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == trayMessage_ && trayMessage_ != 0) {
    // wParam carries the icon ID and lParam the mouse message; left clicks and right-button
    // release restore the window.
    if (wParam == kTrayIconId && (lParam == WM_LBUTTONUP || lParam == WM_LBUTTONDBLCLK || lParam == WM_RBUTTONUP))
      restore();
    return true;
  }
  if (msg == setup_.messages.api && frame::codeFromWParam(wParam) == kShowMemoraCode) {
    restore();
    return true;
  }
  switch (msg) {
    case WM_COPYDATA: {
      const auto* cd = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // Every WM_COPYDATA answers TRUE, even one without data.
      result = TRUE;
      if (!cd) return true;
      if (cd->dwData == kShowStarted) showStarted_ = true;
      if (cd->dwData == kShowWindow) restore();
      if (cd->dwData == kShowHandBack && cd->lpData) {
        // The text is decoded with its byte count; the queue timer then lets the scheduler process
        // it.
        scheduler_.handBack(frame::copyDataText(static_cast<const char*>(cd->lpData), cd->cbData));
        startQueueTimer();
      }
      return true;
    }
    case WM_TIMER:
      switch (wParam) {
        case kMinuteTimer:
          if (scheduler_.tick()) showCaption();
          return true;
        case kQueueTimer:
          KillTimer(hwnd(), kQueueTimer);
          // When processQueue returns false, the timer is set again and the queue is retried 100
          // ms later.
          if (!scheduler_.processQueue()) startQueueTimer();
          return true;
        case kCommandsTimer:
          KillTimer(hwnd(), kCommandsTimer);
          refreshCommands();
          return true;
        default: return false;
      }
    case WM_COMMAND:
      // lParam is 0 for menus and accelerators; WM_COMMAND from any control other than the toolbar
      // is ignored.
      if (lParam == 0 || reinterpret_cast<HWND>(lParam) == toolbar_.hwnd()) command(LOWORD(wParam));
      return true;
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(lParam);
      if (n->code == TTN_GETDISPINFOA) {
        static const std::pair<int, int> tips[] = {{kCmdNew, kTipNew},         {kCmdEdit, kTipEdit},
                                                   {kCmdExecute, kTipExecute}, {kCmdDelete, kTipDelete},
                                                   {kCmdOptions, kTipOptions}, {kCmdStandBy, kTipStandBy}};
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        for (auto [cmd, text] : tips)
          if (info->hdr.idFrom == static_cast<UINT_PTR>(cmd)) lstrcpynA(info->szText, memoraText(text).c_str(), 80);
        return true;
      }
      if (n->code == HDN_BEGINTRACKA || n->code == HDN_BEGINTRACKW || n->code == HDN_DIVIDERDBLCLICKA ||
          n->code == HDN_DIVIDERDBLCLICKW) {
        // the two hidden columns stay hidden
        result = reinterpret_cast<const NMHEADERA*>(lParam)->iItem >= 4;
        return true;
      }
      // From here on, only notifications from the list are handled.
      if (n->idFrom != kListId) return false;
      switch (n->code) {
        case LVN_COLUMNCLICK: sortBy(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem); return true;
        case LVN_ITEMCHANGED: SetTimer(hwnd(), kCommandsTimer, 50, nullptr); return true;
        case NM_DBLCLK:
        case NM_RETURN: editAppointment(); return true;
        case NM_CLICK: {
          const auto* a = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
          // A click in the status column toggles that row; a sub-item hit test at the click point
          // confirms the column first.
          if (a->iItem >= 0 && a->iSubItem == 0) {
            LVHITTESTINFO hit{};
            hit.pt = a->ptAction;
            ListView_SubItemHitTest(list_.hwnd(), &hit);
            if (hit.iItem >= 0 && hit.iSubItem == 0) {
              LVITEMA item{};
              item.mask = LVIF_PARAM;
              item.iItem = hit.iItem;
              SendMessageA(list_.hwnd(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
              scheduler_.toggleStatus({static_cast<long>(item.lParam)});
              appointmentsChanged();
            }
          }
          return true;
        }
        case LVN_KEYDOWN: {
          const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
          if (key == VK_SPACE) toggleSelected();
          // The high bit of GetKeyState means Ctrl is held down; -1 selects every row.
          if (key == 'A' && (GetKeyState(VK_CONTROL) & 0x8000))
            ListView_SetItemState(list_.hwnd(), -1, LVIS_SELECTED, LVIS_SELECTED);
          return true;
        }
        default: return false;
      }
    }
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        // A minimised Memora leaves the taskbar; the tray icon or the API code brings it back.
        ShowWindow(hwnd(), SW_HIDE);
        return true;
      }
      layout();
      return true;
    case WM_CLOSE:
      // Asks only for the X close: quitting from the menu (ending_) or askBeforeXClose = 0 skips
      // the question.
      if (!ending_ && settings_.askBeforeXClose && ask(kAskQuit, MB_YESNO | MB_ICONQUESTION) != IDYES) return true;
      destroy();
      return true;
    default: return false;
  }
}

void MemoraWindow::closing() {
  // The timer stops first so no tick runs during the saves. saveSettings reads the window's
  // placement and column widths, so it must run while the window still exists.
  KillTimer(hwnd(), kMinuteTimer);
  showTray(false);
  saveSettings();
  scheduler_.saveIfChanged();
}

}  // namespace ql::reminder
