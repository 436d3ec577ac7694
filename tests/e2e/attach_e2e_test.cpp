// Qlgaf as the main program starts it while a mail is composed: an exchange file with the mail's
// info lines, a window to disable and an owner; driven through its controls as a user would,
// from a program folder with a blank in its name.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "attach/dialog_state.h"
#include "attach/gaf_start_contract.h"
#include "attach/picker_window_win.h"
#include "base/ansi.h"
#include "base/text.h"
#include "classes/text_input_win.h"
#include "tests/e2e/e2e_support_win.h"
#include "win/message_window_win.h"
#include "win/testing/window_testing_win.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ql::attach::PickerId;

// The picker's window caption, in the ANSI code page, which is how findWindowOf and the message
// box title are matched.
const std::string kCaption = ql::utf8ToAnsi("Anlagen hinzufügen");

// Memory inside another process, for the list view messages that carry pointers.
class RemoteMemory {
 public:
  // Opens the process owning the window with memory rights and commits read/write pages there. If
  // OpenProcess fails, at_ stays null and the calls that follow have no effect.
  RemoteMemory(HWND window, std::size_t size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_) at_ = static_cast<char*>(VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  }
  ~RemoteMemory() {
    // Frees the block only if it was not handed to the receiver by handOver.
    if (at_ && release_) VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  char* at() const { return at_; }
  void write(std::size_t offset, const void* data, std::size_t n) {
    WriteProcessMemory(process_, at_ + offset, data, n, nullptr);
  }
  void read(std::size_t offset, void* data, std::size_t n) { ReadProcessMemory(process_, at_ + offset, data, n, nullptr); }
  // The receiver frees it (a dropped file list).
  void handOver() { release_ = false; }

 private:
  HANDLE process_ = nullptr;
  char* at_ = nullptr;
  bool release_ = true;
};

// LVM_GETITEMTEXTA writes through pointers, so the LVITEMA and its text buffer must both live in
// the list's process. The struct sits at offset 0 and the buffer right after it.
std::string cellText(HWND list, int row, int column) {
  constexpr std::size_t kText = 512;
  RemoteMemory m(list, sizeof(LVITEMA) + kText);
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = m.at() + sizeof(LVITEMA);
  item.cchTextMax = kText;
  m.write(0, &item, sizeof item);
  // The row goes in wParam and the column in iSubItem.
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(m.at()));
  char text[kText] = {};
  // Reads at most kText-1 bytes into the zeroed buffer, so text always ends in a null.
  m.read(sizeof(LVITEMA), text, kText - 1);
  return text;
}

int itemImage(HWND list, int row) {
  RemoteMemory m(list, sizeof(LVITEMA));
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  // Starts from -2, so a failed query reads back -2 instead of a real image index.
  item.iImage = -2;
  m.write(0, &item, sizeof item);
  SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(m.at()));
  m.read(0, &item, sizeof item);
  return item.iImage;
}

// The text of a control of another process (GetWindowText gives only its caption there).
std::string controlText(HWND control) {
  char text[512] = {};
  // WM_GETTEXT is marshalled across processes by the system, so a local buffer works here, unlike
  // the list view messages.
  SendMessageA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

void setControlText(HWND control, const std::string& text) {
  SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

int rowCount(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

// Compares column 0 only, and returns the first matching row.
int rowNamed(HWND list, const std::string& text) {
  for (int r = 0; r < rowCount(list); ++r)
    if (cellText(list, r, 0) == text) return r;
  return -1;
}

// Selects exactly `row` (none when -1).
void selectOnly(HWND list, int row) {
  // Index -1 applies the state change to every item, so this first clears selection and focus on
  // all rows, then sets both on row.
  RemoteMemory m(list, sizeof(LVITEMA));
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = 0;
  m.write(0, &item, sizeof item);
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(m.at()));
  if (row < 0) return;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  m.write(0, &item, sizeof item);
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(m.at()));
}

int selectedRow(HWND list) {
  // Searching from -1 returns the first selected row, or -1 when none is selected.
  return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void doubleClick(HWND list, int row) {
  RemoteMemory m(list, sizeof(RECT));
  // LVM_GETITEMRECT takes the rectangle kind in left on input and overwrites the whole RECT on
  // output.
  RECT r{LVIR_LABEL, 0, 0, 0};
  m.write(0, &r, sizeof r);
  SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(m.at()));
  m.read(0, &r, sizeof r);
  // Posts the double click at the centre of the row's label, in the list's client coordinates.
  PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// The index of the folder box's item with this text, -1 when there is none.
int comboItemNamed(HWND comboEx, const std::string& text) {
  // Each item's text is fetched through its own remote block, since CBEM_GETITEMA also writes
  // through a pointer.
  const int n = static_cast<int>(SendMessageA(comboEx, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    constexpr std::size_t kText = 260;
    RemoteMemory m(comboEx, sizeof(COMBOBOXEXITEMA) + kText);
    COMBOBOXEXITEMA item{};
    item.mask = CBEIF_TEXT;
    item.iItem = i;
    item.pszText = m.at() + sizeof item;
    item.cchTextMax = kText;
    m.write(0, &item, sizeof item);
    SendMessageA(comboEx, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(m.at()));
    char got[kText] = {};
    m.read(sizeof item, got, kText - 1);
    if (text == got) return i;
  }
  return -1;
}

struct MenuSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK findPopupMenu(HWND w, LPARAM l) {
  auto* s = reinterpret_cast<MenuSearch*>(l);
  char cls[32] = {};
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  // "#32768" is the system class of menu windows; returning FALSE stops EnumWindows at the first
  // visible one.
  if (owner == s->pid && IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) && !strcmp(cls, "#32768")) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// A visible pop-up menu of process `pid`.
HWND popupMenuOf(DWORD pid) {
  // found stays null when no visible menu of that process exists.
  MenuSearch search{pid, nullptr};
  EnumWindows(findPopupMenu, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Files dropped onto `target` as Explorer drops them: a DROPFILES block in the receiver.
void dropFiles(HWND target, const std::vector<std::string>& paths) {
  // The DROPFILES layout: every name ends in a null and the list ends with one more. pFiles gives
  // its offset right after the struct, and fWide FALSE marks ANSI names.
  std::string names;
  for (const auto& p : paths) names += p + '\0';
  names += '\0';
  DROPFILES df{};
  df.pFiles = sizeof df;
  df.fWide = FALSE;
  RemoteMemory m(target, sizeof df + names.size());
  m.write(0, &df, sizeof df);
  m.write(sizeof df, names.data(), names.size());
  // The block becomes the HDROP the receiver releases, so it must outlive this function.
  m.handOver();
  PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(m.at()), 0);
}

// Polls (letting messages through) until `done` holds; false after 15 seconds.
bool eventually(const std::function<bool()>& done) { return ql::win::pumpUntil(done, 15000); }

// The main program's window that the picker disables and that owns it, with a message loop of
// its own, so that the picker's calls into it never wait for the test.
class HostWindow {
 public:
  // Runs the window on its own thread and waits until it exists. threadId_ is set before hwnd_, so
  // the destructor can always post WM_QUIT to it.
  HostWindow() {
    thread_ = std::thread([this] {
      HWND w = CreateWindowExA(0, "STATIC", "Quillo", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                               nullptr);
      threadId_ = GetCurrentThreadId();
      hwnd_ = w;
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
      DestroyWindow(w);
    });
    while (!hwnd_) Sleep(1);
  }
  ~HostWindow() {
    // WM_QUIT ends GetMessageA's loop, and the window is then destroyed on the thread that created
    // it.
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }

 private:
  std::thread thread_;
  std::atomic<HWND> hwnd_{nullptr};
  std::atomic<DWORD> threadId_{0};
};

// One started picker process, its main window and the exchange file it was given.
struct Picker {
  PROCESS_INFORMATION pi{};
  HWND window = nullptr;
  std::string exchange;  // its exchange file
  HWND control(int id) const { return GetDlgItem(window, id); }
  // Waits up to waitMs; if the process is still running, the result is STILL_ACTIVE.
  DWORD exitCode(DWORD waitMs = 15000) const {
    WaitForSingleObject(pi.hProcess, waitMs);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }
  ~Picker() {
    if (pi.hProcess) {
      // A picker still running when the test ends is killed, so no process outlives the test.
      if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
};

std::string shortPath(const std::string& path) {
  char out[MAX_PATH] = {};
  // GetShortPathNameA returns the length it wrote, and 0 on failure, which makes the result empty.
  DWORD n = GetShortPathNameA(path.c_str(), out, MAX_PATH);
  return std::string(out, n);
}

class AttachmentPickerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    progDir = tmp.file("Prog Dir\\");
    userDir = tmp.file("User\\");
    docs = tmp.file("Docs\\");
    for (const auto& d : {progDir, progDir + "plugins\\", userDir, docs, docs + "Unterordner\\"})
      CreateDirectoryA(d.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((ql::e2e::binDir() + "qlqview_standin.exe").c_str(),
                          (progDir + "plugins\\qlqview.exe").c_str(), FALSE));
    // other dialogs of the client keep their state in the same file
    ql::e2e::writeFile(userDir + "dlginf.cfg", "[Suchen]\r\nPath=C:\\x\r\n[GetAttach]\r\nPath=" +
                                                   docs.substr(0, docs.size() - 1) + "\r\nViewStyle=1\r\n");
  }

  std::string makeFile(const std::string& name, std::size_t size) {
    const std::string path = docs + name;
    ql::e2e::writeFile(path, std::string(size, 'x'));
    return path;
  }

  // The exchange layout: program folder without its final backslash, NUL, user folder, NUL, then
  // the info text.
  std::string exchangeIn(const std::string& info) const {
    return progDir.substr(0, progDir.size() - 1) + '\0' + userDir + '\0' + info;
  }

  // An empty exchangeBytes writes no file at all. Both windows are the host window. expectWindow
  // is false for starts that are expected to end before showing a window.
  Picker start(const std::string& exchangeBytes, bool expectWindow = true, const std::string& exchangeName = "gaf.tmp") {
    Picker p;
    p.exchange = tmp.file(exchangeName);
    if (!exchangeBytes.empty()) ql::e2e::writeFile(p.exchange, exchangeBytes);
    ql::attach::GafStart s;
    s.disableWindow = reinterpret_cast<std::intptr_t>(host.hwnd());
    s.ownerWindow = reinterpret_cast<std::intptr_t>(host.hwnd());
    s.exchangeFile = p.exchange;
    const std::string exe = ql::e2e::binDir() + "Qlgaf.exe";
    std::string cmd = "\"" + exe + "\" " + ql::attach::gafArguments(s);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    EXPECT_TRUE(CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &p.pi));
    if (expectWindow) p.window = ql::e2e::findWindowOf(p.pi.dwProcessId, kCaption);
    return p;
  }

  ql::e2e::TempDir tmp;
  HostWindow host;
  std::string progDir, userDir, docs;
};

TEST_F(AttachmentPickerE2E, ChoosesAnnotatesAndWritesBackTheAttachments) {
  const std::string strand = makeFile("Strand.jpg", 321);
  const std::string brief = makeFile("Brief an Anna.txt", 12);
  const std::string bild = makeFile("bild.png", 77);
  const std::string daten = makeFile("daten.csv", 5);
  const std::string innen = docs + "Unterordner\\innen.txt";
  ql::e2e::writeFile(innen, "innen");
  const std::string gone = docs + "weg.pdf";
  const std::string info = "Subject=Urlaub\r\n"
                           "Attach=" + shortPath(strand) + "\tx\t" + strand + "\tfoto.jpg\r\n"
                           "AttachEx=foto.jpg," + shortPath(strand) + "," + strand + ",\r\n"
                           "Attach32=" + strand + "\tfoto.jpg\tStrand\t0\tcid1@quillo\r\n"
                           "Attach=\t\t" + gone + "\t\r\nAttachEx=,," + gone + ",\r\n"
                           "Attach32=" + gone + "\t\t\t0\t\r\n"
                           "\r\nDelAttachFile=C:\\alt.tmp\r\nZipFile=URLAUB\r\nX-Prio=1\r\n";
  Picker p = start(exchangeIn(info));
  ASSERT_TRUE(p.window);
  // The exchange file must be gone right after start, before any user action.
  EXPECT_FALSE(fs::exists(p.exchange)) << "the exchange file is deleted once read";
  EXPECT_FALSE(IsWindowEnabled(host.hwnd()));
  EXPECT_EQ(GetWindow(p.window, GW_OWNER), host.hwnd());

  // the info text's rows: only the Attach32 lines; a missing file shows 0 bytes and the placeholder
  HWND list = p.control(ql::attach::kIdList), files = p.control(ql::attach::kIdFiles);
  struct Row {
    std::string display, path, bytes, remark;
  };
  // An entry with a remark shows it after three blanks in brackets; the missing file has no
  // remark.
  const std::vector<Row> rows = {{strand + "   (Strand)", strand, "321", "Strand"}, {gone, gone, "0", ""}};
  ASSERT_EQ(rowCount(list), 2);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(cellText(list, r, 0), rows[r].display);
    EXPECT_EQ(cellText(list, r, 1), rows[r].path);
    EXPECT_EQ(cellText(list, r, 2), rows[r].bytes);
    EXPECT_EQ(cellText(list, r, 3), rows[r].remark);
  }
  // The missing file's row shows the placeholder image, kept to compare against once another file
  // vanishes.
  const int placeholder = itemImage(list, 1);
  EXPECT_NE(itemImage(list, 0), placeholder);
  // A ZipFile line in the info text starts the picker with packing checked and that archive name.
  EXPECT_EQ(SendMessageA(p.control(ql::attach::kIdPack), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(controlText(p.control(ql::attach::kIdArchiveName)), "URLAUB");
  // nothing selected yet: the buttons that need a selection are off
  for (int id : {ql::attach::kIdAdd, ql::attach::kIdViewFile, ql::attach::kIdRemark, ql::attach::kIdRemove})
    EXPECT_FALSE(IsWindowEnabled(p.control(id))) << id;

  // the file view, in details as dlginf.cfg says: the folder first, then the files by name
  EXPECT_EQ(GetWindowLongA(files, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_EQ(cellText(files, 0, 0), "Unterordner");
  EXPECT_EQ(cellText(files, 1, 0), "bild.png");

  // by the button
  selectOnly(files, rowNamed(files, "Brief an Anna.txt"));
  // The Add button is enabled only after the picker has seen the selection, so the test waits
  // before pressing it.
  ASSERT_TRUE(eventually([&] { return IsWindowEnabled(p.control(ql::attach::kIdAdd)) != FALSE; }));
  ql::win::testing::pressButton(p.window, ql::attach::kIdAdd);
  ASSERT_TRUE(eventually([&] { return rowCount(list) == 3; }));
  EXPECT_EQ(cellText(list, 2, 1), brief);
  // by a double click
  const int bildRow = rowNamed(files, "bild.png");
  selectOnly(files, bildRow);
  doubleClick(files, bildRow);
  ASSERT_TRUE(eventually([&] { return rowCount(list) == 4; }));
  EXPECT_EQ(cellText(list, 3, 1), bild);
  // by a drop: a folder, a missing file and a file listed in other letter case stay out
  dropFiles(list, {daten, docs + "Unterordner", docs + "nicht da.txt", ql::toUpperAnsi(brief), innen});
  ASSERT_TRUE(eventually([&] { return rowCount(list) == 6; }));
  EXPECT_EQ(cellText(list, 4, 1), daten);
  EXPECT_EQ(cellText(list, 5, 1), innen);
  // a double click on a folder opens it; Backspace goes back up
  doubleClick(files, rowNamed(files, "Unterordner"));
  ASSERT_TRUE(eventually([&] { return cellText(files, 0, 0) == "innen.txt"; }));
  EXPECT_EQ(rowCount(list), 6);
  SetFocus(files);
  // Backspace in the file view goes to the parent folder, whose first row is Unterordner again.
  PostMessageA(files, WM_KEYDOWN, VK_BACK, 0);
  ASSERT_TRUE(eventually([&] { return cellText(files, 0, 0) == "Unterordner"; }));

  // a remark through the text input dialog
  selectOnly(list, 4);
  ASSERT_TRUE(eventually([&] { return IsWindowEnabled(p.control(ql::attach::kIdRemark)) != FALSE; }));
  ql::win::testing::pressButton(p.window, ql::attach::kIdRemark);
  HWND input = ql::e2e::findWindowOf(p.pi.dwProcessId, "Bemerkung");
  ASSERT_TRUE(input);
  SetDlgItemTextA(input, ql::classes::kTextInputBoxId, "Tabelle (neu)");
  ql::win::testing::pressButton(input, IDOK);
  ASSERT_TRUE(eventually([&] { return cellText(list, 4, 3) == "Tabelle (neu)"; }));
  // The display column is rebuilt from the new remark, brackets and all.
  EXPECT_EQ(cellText(list, 4, 0), daten + "   (Tabelle (neu))");

  // removing selects the entry now in its place
  selectOnly(list, 1);
  ql::win::testing::pressButton(p.window, ql::attach::kIdRemove);
  ASSERT_TRUE(eventually([&] { return rowCount(list) == 5; }));
  EXPECT_EQ(rowNamed(list, gone), -1);
  EXPECT_EQ(selectedRow(list), 1);
  EXPECT_EQ(cellText(list, 1, 1), brief);

  // quick view: the viewer gets its parameter file and the picker waits for it
  const std::string viewerBase = progDir + "plugins\\qlqview";
  selectOnly(list, 0);
  ql::win::testing::pressButton(p.window, ql::attach::kIdViewAttachment);
  ASSERT_TRUE(eventually([&] { return fs::exists(viewerBase + ".started"); }));
  // Waits until the parameter text ending ";1;\r\n" is fully there, not just the file's existence.
  ASSERT_TRUE(eventually([&] { return ql::e2e::readFile(viewerBase + ".started").find(";1;\r\n") != std::string::npos; }));
  const std::string started = ql::e2e::readFile(viewerBase + ".started");
  const auto lineEnd = started.find("\r\n");
  const std::string commandLine = started.substr(0, lineEnd);
  // The second line without its own final CRLF: the length subtracts the first CRLF and the last
  // one, 2 bytes each.
  const std::string params = started.substr(lineEnd + 2, started.size() - lineEnd - 4);
  EXPECT_EQ(commandLine.rfind("\"" + progDir + "plugins\\qlqview.exe\" \"QLQVIEW32;", 0), 0u) << commandLine;
  const auto paramStart = commandLine.find("QLQVIEW32;") + 10;
  // The parameter file path is what follows "QLQVIEW32;" (10 characters) up to the closing `;"`.
  const std::string paramFile = commandLine.substr(paramStart, commandLine.size() - paramStart - 2);
  EXPECT_EQ(commandLine.substr(commandLine.size() - 2), ";\"");
  EXPECT_EQ(fs::path(paramFile).filename().string().rfind("tmp", 0), 0u) << paramFile;
  auto fields = ql::split(params, ';');
  // The parameter text ends in ';', so split yields an eighth, empty field.
  ASSERT_EQ(fields.size(), 8u) << params;
  EXPECT_EQ(fields[0], "");
  EXPECT_EQ(fields[1], "-1");
  EXPECT_EQ(fields[2], "0");
  EXPECT_EQ(fields[3], fields[4]);
  // Fields 3 and 4 hold a window handle in decimal: a hidden window of the picker's own process.
  HWND aux = reinterpret_cast<HWND>(static_cast<std::intptr_t>(std::stoll(fields[3])));
  DWORD auxPid = 0;
  GetWindowThreadProcessId(aux, &auxPid);
  EXPECT_EQ(auxPid, p.pi.dwProcessId);
  EXPECT_FALSE(IsWindowVisible(aux));
  EXPECT_EQ(fields[5], strand);
  EXPECT_EQ(fields[6], "1");
  // The picker stays disabled while the viewer runs.
  EXPECT_FALSE(IsWindowEnabled(p.window)) << "waiting for the viewer";
  EXPECT_TRUE(fs::exists(paramFile));
  ql::e2e::writeFile(viewerBase + ".end", "");
  ASSERT_TRUE(eventually([&] { return IsWindowEnabled(p.window) != FALSE; }));
  EXPECT_TRUE(eventually([&] { return !fs::exists(paramFile); }));

  // a second start beeps and ends at once, leaving its exchange file alone
  {
    // A second picker started while one runs exits with 0 and leaves its own exchange file in
    // place.
    Picker p2 = start(exchangeIn("Subject=2\r\n"), false, "second.tmp");
    EXPECT_EQ(p2.exitCode(), 0u);
    EXPECT_TRUE(fs::exists(p2.exchange));
  }

  // a file that vanishes shows so once the picker is active again
  ASSERT_TRUE(DeleteFileA(innen.c_str()));
  // Activating the picker makes it check its files again: innen was deleted, so row 4 shows 0
  // bytes and the placeholder image.
  PostMessageA(p.window, WM_ACTIVATE, WA_ACTIVE, 0);
  ASSERT_TRUE(eventually([&] { return cellText(list, 4, 2) == "0"; }));
  EXPECT_EQ(itemImage(list, 4), placeholder);

  // large icons, then back to details, from the view menu's commands; a new place
  PostMessageA(p.window, WM_COMMAND, ql::attach::kIdMenuLarge + ql::attach::kViewLargeIcons, 0);
  ASSERT_TRUE(eventually([&] { return (GetWindowLongA(files, GWL_STYLE) & LVS_TYPEMASK) == LVS_ICON; }));
  PostMessageA(p.window, WM_COMMAND, ql::attach::kIdMenuLarge + ql::attach::kViewSmallIcons, 0);
  ASSERT_TRUE(eventually([&] { return (GetWindowLongA(files, GWL_STYLE) & LVS_TYPEMASK) == LVS_SMALLICON; }));
  // This position and size are what dlginf.cfg must hold after OK.
  SetWindowPos(p.window, nullptr, 31, 42, 760, 560, SWP_NOZORDER);

  // An archive name typed in capitals is written lower case with ".zip", as "ANLAGE" becomes
  // "anlage.zip".
  setControlText(p.control(ql::attach::kIdArchiveName), "ANLAGE");
  ql::win::testing::pressButton(p.window, IDOK);
  EXPECT_EQ(p.exitCode(), 0u);
  EXPECT_TRUE(IsWindowEnabled(host.hwnd()));

  // one entry has a content ID: every entry goes back as the three lines of a stored mail
  auto lines = [](const std::string& s, const std::string& remark, const std::string& path, const std::string& req,
                  const std::string& cid) {
    // Every entry is written as Attach (short path, remark, path, requested name), AttachEx and
    // Attach32 lines.
    return "Attach=" + s + "\t" + remark + "\t" + path + "\t" + req + "\r\nAttachEx=" + req + "," + s + "," + path +
           ",\r\nAttach32=" + path + "\t" + req + "\t" + remark + "\t0\t" + cid + "\r\n";
  };
  // The leading count is 5 entries, and the text ends with a NUL. innen no longer exists, so its
  // Attach and AttachEx lines have an empty short path.
  const std::string expected = "5"s + '\0' + "Subject=Urlaub\r\nX-Prio=1\r\n" +
                               lines(shortPath(strand), "Strand", strand, "foto.jpg", "cid1@quillo") +
                               lines(shortPath(brief), "", brief, "", "") + lines(shortPath(bild), "", bild, "", "") +
                               lines(shortPath(daten), "Tabelle (neu)", daten, "", "") + lines("", "", innen, "", "") +
                               "ZipFile=anlage.zip\r\n" + '\0';
  EXPECT_EQ(ql::e2e::readFile(p.exchange), expected);

  const std::string cfg = ql::e2e::readFile(userDir + "dlginf.cfg");
  // The section of the other dialog stays first and unchanged.
  EXPECT_EQ(cfg.rfind("[Suchen]\r\nPath=C:\\x\r\n[GetAttach]\r\n", 0), 0u) << cfg;
  const auto state = ql::attach::parseDialogState(cfg);
  EXPECT_EQ(state.folder, docs.substr(0, docs.size() - 1));
  EXPECT_FALSE(state.special);
  EXPECT_EQ(state.viewStyle, ql::attach::kViewSmallIcons);
  EXPECT_EQ(state.place, (ql::attach::WindowPlace{31, 42, 760, 560}));

  // the next start comes back there; Esc ends without writing anything
  Picker again = start(exchangeIn("Subject=3\r\n"));
  ASSERT_TRUE(again.window);
  RECT r;
  GetWindowRect(again.window, &r);
  // The next start opens at the saved position and size.
  EXPECT_EQ((ql::attach::WindowPlace{r.left, r.top, r.right - r.left, r.bottom - r.top}), *state.place);
  HWND files2 = again.control(ql::attach::kIdFiles);
  EXPECT_EQ(GetWindowLongA(files2, GWL_STYLE) & LVS_TYPEMASK, LVS_SMALLICON);
  EXPECT_EQ(cellText(files2, 0, 0), "Unterordner");
  EXPECT_EQ(rowCount(again.control(ql::attach::kIdList)), 0);
  EXPECT_FALSE(IsWindowEnabled(again.control(ql::attach::kIdPack)));
  // Without a ZipFile line the archive box shows "unzipme.zip" and packing is disabled, since
  // there is nothing to pack.
  EXPECT_EQ(controlText(again.control(ql::attach::kIdArchiveName)), "unzipme.zip");
  PostMessageA(files2, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(again.exitCode(), 0u);
  // Esc ends the picker without writing anything, and its exchange file is still deleted.
  EXPECT_FALSE(fs::exists(again.exchange));
  EXPECT_TRUE(IsWindowEnabled(host.hwnd()));
}

// Without a saved state the picker opens centred on the user's documents folder; confirming an
// empty list writes the info text without attachment and zip lines.
TEST_F(AttachmentPickerE2E, FirstStartAndAnEmptyList) {
  DeleteFileA((userDir + "dlginf.cfg").c_str());
  // An Attach line holding just a path is still a row, while ZipFile and DelAttachFile are dropped
  // on OK.
  Picker p = start(exchangeIn("Subject=leer\r\nAttach=" + docs + "x.txt\r\nZipFile=Z\r\nDelAttachFile=C:\\y\r\n"));
  ASSERT_TRUE(p.window);
  HWND list = p.control(ql::attach::kIdList);
  ASSERT_EQ(rowCount(list), 1);
  EXPECT_EQ(SendMessageA(p.control(ql::attach::kIdPack), BM_GETCHECK, 0, 0), BST_CHECKED);
  selectOnly(list, 0);
  ql::win::testing::pressButton(p.window, ql::attach::kIdRemove);
  ASSERT_TRUE(eventually([&] { return rowCount(list) == 0; }));
  // an empty list cannot be packed
  EXPECT_FALSE(IsWindowEnabled(p.control(ql::attach::kIdPack)));
  EXPECT_EQ(SendMessageA(p.control(ql::attach::kIdPack), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_FALSE(IsWindowEnabled(p.control(ql::attach::kIdArchiveName)));
  RECT r, work;
  GetWindowRect(p.window, &r);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Compares doubled centres, so a 1-pixel offset from rounding still passes.
  EXPECT_LE(std::abs((r.left + r.right) - (work.left + work.right)), 2);
  EXPECT_LE(std::abs((r.top + r.bottom) - (work.top + work.bottom)), 2);
  ql::win::testing::pressButton(p.window, IDOK);
  EXPECT_EQ(p.exitCode(), 0u);
  // The written count is 0, and neither attachment nor zip lines remain.
  EXPECT_EQ(ql::e2e::readFile(p.exchange), "0"s + '\0' + "Subject=leer\r\n" + '\0');
  char documents[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)));
  const auto state = ql::attach::parseDialogState(ql::e2e::readFile(userDir + "dlginf.cfg"));
  // With no saved state the folder is the user's documents folder, marked special, and the view is
  // a list.
  EXPECT_EQ(state.folder, documents);
  EXPECT_TRUE(state.special);
  EXPECT_EQ(state.viewStyle, ql::attach::kViewList);
}

// Names typed into the archive box, as "&OK" writes them; plain "Attach" lines.
TEST_F(AttachmentPickerE2E, ArchiveNamesAndPlainAttachLines) {
  const std::string brief = makeFile("Brief an Anna.txt", 12);
  struct Case {
    const char* typed;
    const char* written;
  } cases[] = {{"BILDER", "bilder.zip"}, {"NEUNZEICH", "unzipme.zip"}, {"mit blank", "unzipme.zip"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Picker p = start(exchangeIn("Subject=x\r\nAttach=" + brief + "\tBrief\t\tBrief.txt\r\n"));
    ASSERT_TRUE(p.window);
    HWND pack = p.control(ql::attach::kIdPack);
    // Without a ZipFile line, packing is available but unchecked, so the archive name box stays
    // disabled until pack is clicked.
    EXPECT_TRUE(IsWindowEnabled(pack));
    EXPECT_FALSE(IsWindowEnabled(p.control(ql::attach::kIdArchiveName)));
    SendMessageA(pack, BM_CLICK, 0, 0);
    ASSERT_TRUE(eventually([&] { return IsWindowEnabled(p.control(ql::attach::kIdArchiveName)) != FALSE; }));
    setControlText(p.control(ql::attach::kIdArchiveName), c.typed);
    ql::win::testing::pressButton(p.window, IDOK);
    EXPECT_EQ(p.exitCode(), 0u);
    EXPECT_EQ(ql::e2e::readFile(p.exchange), "1"s + '\0' + "Subject=x\r\nAttach=" + shortPath(brief) + "\tBrief\t" + brief +
                                               "\tBrief.txt\r\nZipFile=" + c.written + "\r\n" + '\0');
  }
}

// The pattern box, Enter in the file view, and the limit of 100 attachments.
TEST_F(AttachmentPickerE2E, PatternBoxEnterAndTheLimit) {
  makeFile("a.txt", 1);
  makeFile("b.txt", 2);
  makeFile("c.csv", 3);
  std::string info = "Subject=voll\r\n";
  // 99 entries, all of missing files, so exactly one more fits the limit of 100.
  for (int i = 0; i < 99; ++i) info += "Attach=C:\\nicht\\da" + std::to_string(i) + ".txt\r\n";
  Picker p = start(exchangeIn(info));
  ASSERT_TRUE(p.window);
  HWND files = p.control(ql::attach::kIdFiles), list = p.control(ql::attach::kIdList);
  HWND pattern = p.control(ql::attach::kIdPattern);
  ASSERT_EQ(rowCount(list), 99);
  EXPECT_EQ(controlText(pattern), "*.*");
  // With "*.*" the view shows the Unterordner folder and the three files.
  ASSERT_EQ(rowCount(files), 4);  // Unterordner and three files

  // Enter in the pattern box applies it; folders stay in the view
  setControlText(pattern, "*.txt");
  PostMessageA(pattern, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(eventually([&] { return rowCount(files) == 3; }));
  EXPECT_EQ(cellText(files, 0, 0), "Unterordner");
  EXPECT_EQ(cellText(files, 1, 0), "a.txt");
  EXPECT_EQ(cellText(files, 2, 0), "b.txt");

  // Enter in the file view with everything selected: the folder is left out, one file still
  // fits, the next one is refused with a message
  selectOnly(files, -1);
  for (int r = 0; r < 3; ++r) {
    RemoteMemory m(files, sizeof(LVITEMA));
    LVITEMA item{};
    item.stateMask = item.state = LVIS_SELECTED;
    m.write(0, &item, sizeof item);
    SendMessageA(files, LVM_SETITEMSTATE, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(m.at()));
  }
  PostMessageA(files, WM_KEYDOWN, VK_RETURN, 0);
  // Adding b.txt would exceed the limit; answerMessageBox reads and dismisses the refusal.
  auto box = ql::e2e::answerMessageBox(p.pi.dwProcessId);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, ql::utf8ToAnsi("Es können keine weiteren Anlagen hinzugefügt werden."));
  ASSERT_TRUE(eventually([&] { return rowCount(list) == 100; }));
  // a.txt, the first file after the folder, became the hundredth entry.
  EXPECT_EQ(cellText(list, 99, 1), docs + "a.txt");

  // a double click in the pattern box sets it back
  PostMessageA(pattern, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_TRUE(eventually([&] { return rowCount(files) == 4; }));
  EXPECT_EQ(controlText(pattern), "*.*");

  // the parent folder by the picture button, back through the folder box
  EXPECT_TRUE(IsWindowEnabled(p.control(ql::attach::kIdUp)));
  ql::win::testing::pressButton(p.window, ql::attach::kIdUp);
  // Up from Docs lists the temporary folder, whose subfolders are Docs, Prog Dir and User.
  ASSERT_TRUE(eventually([&] { return cellText(files, 0, 0) == "Docs"; }));
  EXPECT_EQ(cellText(files, 1, 0), "Prog Dir");
  EXPECT_EQ(cellText(files, 2, 0), "User");
  HWND folders = p.control(ql::attach::kIdFolder);
  const int docsItem = comboItemNamed(folders, "Docs");
  // The folder box item for the temporary folder itself, found by its last path part.
  const int shownItem = comboItemNamed(folders, fs::path(tmp.path().substr(0, tmp.path().size() - 1)).filename().string());
  ASSERT_GE(shownItem, 0);
  EXPECT_EQ(SendMessageA(folders, CB_GETCURSEL, 0, 0), shownItem) << "the folder box shows the current folder";
  EXPECT_EQ(docsItem, -1) << "folders below the current one are not listed";
  // Waits for the listing of the parent folder before double-clicking its first row, Docs.
  ASSERT_TRUE(eventually([&] { return rowCount(files) == 3; }));
  doubleClick(files, 0);
  ASSERT_TRUE(eventually([&] { return comboItemNamed(folders, "Docs") > shownItem; }));
  // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE the picker reacts to is posted by
  // hand.
  SendMessageA(folders, CB_SETCURSEL, static_cast<WPARAM>(shownItem), 0);
  PostMessageA(p.window, WM_COMMAND, MAKEWPARAM(ql::attach::kIdFolder, CBN_SELCHANGE), reinterpret_cast<LPARAM>(folders));
  ASSERT_TRUE(eventually([&] { return cellText(files, 0, 0) == "Docs"; }));
  // Closing the window ends the picker with exit code 0 and deletes the exchange file.
  PostMessageA(p.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.exitCode(), 0u);
  EXPECT_FALSE(fs::exists(p.exchange));
}

TEST_F(AttachmentPickerE2E, AnUnreadableExchangeFileEndsWithoutWritingAnything) {
  // A file without any NUL separator cannot be read; no window is expected, only a message box.
  Picker p = start("kaputt, ohne Trennzeichen", false);
  auto box = ql::e2e::answerMessageBox(p.pi.dwProcessId);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, kCaption);
  EXPECT_NE(box->text.find("nicht gelesen werden"), std::string::npos) << box->text;
  EXPECT_NE(box->text.find(p.exchange), std::string::npos) << box->text;
  // The unreadable exchange ends with exit code 1, the file deleted and the host window enabled
  // again.
  EXPECT_EQ(p.exitCode(), 1u);
  EXPECT_FALSE(fs::exists(p.exchange));
  EXPECT_TRUE(IsWindowEnabled(host.hwnd()));
}

TEST_F(AttachmentPickerE2E, ScreenshotsOfDetailsAndLargeIcons) {
  const std::string a = makeFile("Angebot 2025.pdf", 840);
  const std::string b = makeFile("Grundriss.png", 512);
  const std::string c = makeFile("Kalkulation.xls", 300);
  makeFile("Notizen.txt", 20);
  makeFile("Programm.exe", 64);
  makeFile("Archiv.zip", 128);
  CreateDirectoryA((docs + "Fotos").c_str(), nullptr);
  const std::string info = "Subject=Angebot\r\nAttach=\tBitte pr\xfc" "fen\t" + a + "\r\nAttach=\t\t" + b +
                           "\r\nAttach=\tStand M\xe4rz\t" + c + "\r\nAttach=\t\t" + docs + "fehlt.doc\r\nZipFile=ANGEBOT\r\n";
  ql::win::testing::drawCaptionsOf("Qlgaf.exe");
  Picker p = start(exchangeIn(info));
  ASSERT_TRUE(p.window);
  HWND files = p.control(ql::attach::kIdFiles);
  // Selections make the screenshot show enabled buttons; the wait below confirms the picker has
  // noticed them.
  selectOnly(files, rowNamed(files, "Notizen.txt"));
  selectOnly(p.control(ql::attach::kIdList), 0);
  ASSERT_TRUE(eventually([&] { return IsWindowEnabled(p.control(ql::attach::kIdRemark)) != FALSE; }));
  ql::win::pumpUntil([] { return false; }, 500);  // Wine draws the caption bar after the first paint
  EXPECT_TRUE(ql::win::testing::saveScreenshot("qlgaf_details"));
  // the view button's menu, the current style checked; its first entry is "&Große Symbole"
  ql::win::testing::pressButton(p.window, ql::attach::kIdView);
  HWND menu = nullptr;
  ASSERT_TRUE(eventually([&] { return (menu = popupMenuOf(p.pi.dwProcessId)) != nullptr; }));
  ql::win::pumpUntil([] { return false; }, 300);
  EXPECT_TRUE(ql::win::testing::saveScreenshot("qlgaf_view_menu"));
  // One Down key highlights the menu's first entry, and Return chooses it, giving large icons.
  PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(eventually([&] { return (GetWindowLongA(files, GWL_STYLE) & LVS_TYPEMASK) == LVS_ICON; }));
  ql::win::pumpUntil([] { return false; }, 300);
  EXPECT_TRUE(ql::win::testing::saveScreenshot("qlgaf_large_icons"));
  PostMessageA(p.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.exitCode(), 0u);
  EXPECT_FALSE(fs::exists(p.exchange));
}

}  // namespace
