// pingla32 as the user runs it, from a program folder with a blank in its name: its checks
// start the real qlchk32 in counting mode against the loopback Dovecot of tests/servers/.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <filesystem>
#include <set>

#include "base/ansi.h"
#include "base/files.h"
#include "base/scrambler.h"
#include "frame/codes.h"
#include "frame/link_win.h"
#include "tests/e2e/e2e_support_win.h"
#include "tests/standins/standin_main_win.h"
#include "win/message_window_win.h"
#include "win/testing/window_testing_win.h"

namespace {

namespace fs = std::filesystem;
using ql::e2e::env;

constexpr int kCmdCheck = 1001, kCmdCancel = 1002, kCmdOptions = 1004, kCmdStartQuillo = 1005;
constexpr UINT kTrayId = 61861;

// Reads a list view cell of another process through a buffer in that process.
std::string cellText(HWND list, int row, int column) {
  // LVM_GETITEMTEXTA makes the list view follow pointers in its own address space. So the LVITEMA
  // and its text buffer go into one block allocated inside the list's process, and the struct's
  // pszText points just past the struct.
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  HANDLE p = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  // "?" never equals a real cell, and empty cells are expected as "". A process that cannot be
  // opened therefore fails the comparison visibly.
  if (!p) return "?";
  constexpr SIZE_T kText = 256;
  auto* remote = static_cast<char*>(VirtualAllocEx(p, nullptr, sizeof(LVITEMA) + kText, MEM_COMMIT, PAGE_READWRITE));
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = remote + sizeof(LVITEMA);
  // cchTextMax counts the terminator, so at most 255 characters come back.
  item.cchTextMax = kText;
  WriteProcessMemory(p, remote, &item, sizeof item, nullptr);
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote));
  char text[kText] = {};
  // Only kText - 1 bytes are copied back, so text[255] stays zero and the returned string is
  // always terminated.
  ReadProcessMemory(p, remote + sizeof(LVITEMA), text, kText - 1, nullptr);
  VirtualFreeEx(p, remote, 0, MEM_RELEASE);
  CloseHandle(p);
  return text;
}

// A status bar part's text of another process.
std::string statusPart(HWND bar, int part) {
  // This follows the cellText pattern. SB_GETTEXTA takes no buffer size, so the 512-byte remote
  // buffer has to be large enough for any part.
  DWORD pid = 0;
  GetWindowThreadProcessId(bar, &pid);
  HANDLE p = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!p) return "?";
  auto* remote = static_cast<char*>(VirtualAllocEx(p, nullptr, 512, MEM_COMMIT, PAGE_READWRITE));
  char text[512] = {};
  // The remote buffer is zeroed first, so a part that writes nothing reads back as "".
  WriteProcessMemory(p, remote, text, sizeof text, nullptr);
  SendMessageA(bar, SB_GETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(remote));
  ReadProcessMemory(p, remote, text, sizeof text - 1, nullptr);
  VirtualFreeEx(p, remote, 0, MEM_RELEASE);
  CloseHandle(p);
  return text;
}

// A row's state, as its mark in the first column shows it.
std::string rowState(HWND list, int row) {
  // LVM_GETITEMA with LVIF_IMAGE reports only the row's image index, which the checker uses as the
  // row's state mark.
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  HANDLE p = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!p) return "?";
  auto* remote = static_cast<char*>(VirtualAllocEx(p, nullptr, sizeof(LVITEMA), MEM_COMMIT, PAGE_READWRITE));
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  // The index is preset to -1 and written into the remote struct. If the list does not fill it,
  // the value read back stays -1 and the result is "?".
  item.iImage = -1;
  WriteProcessMemory(p, remote, &item, sizeof item, nullptr);
  SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote));
  ReadProcessMemory(p, remote, &item, sizeof item, nullptr);
  VirtualFreeEx(p, remote, 0, MEM_RELEASE);
  CloseHandle(p);
  // Image indexes 0 to 3 map in this order to the state names the checker shows. Any other index
  // gives "?".
  static const char* const names[] = {"Inaktiv", "Aktiv", "Inaktiv (wird gecheckt)", "Aktiv (wird gecheckt)"};
  return item.iImage >= 0 && item.iImage < 4 ? names[item.iImage] : "?";
}

// Counts every process on the machine whose executable name matches case-insensitively, not only
// children of this test. A leftover qlchk32 from elsewhere is therefore counted too.
int processesNamed(const char* exe) {
  int n = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 e{};
  // Process32First needs dwSize set to the struct size before the first call.
  e.dwSize = sizeof e;
  for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
    if (_stricmp(e.szExeFile, exe) == 0) ++n;
  CloseHandle(snap);
  return n;
}

// The lines of a settings file that differ from what the checker writes by default.
std::vector<std::string> changedSettings(const std::string& file) {
  // Entries are whole "key=value" lines. A line is dropped only when both key and value equal a
  // default, so "CheckIntervall=5" is dropped while "CheckIntervall=17" is kept.
  static const std::set<std::string> defaults = {"ShowInTray=0",         "AskOnXClose=0",
                                                 "CloseWithQuillo=0",    "CheckIntervall=5",
                                                 "CheckAuto=1",          "CheckSilent=0",
                                                 "CheckOnStart=0",       "CheckAsk=0",
                                                 "CheckNotWithQuillo=0", "CheckResetUserCountdown=0",
                                                 "CheckOnlyWithDUN=0",   "NewMailIcon=1",
                                                 "NewMailMessage=1",     "NewMailLoad=0",
                                                 "NewMailSound=",        "NewMailBlink=0",
                                                 "NewMailStartQuillo=0", "NewMailProgramm=",
                                                 "ResetOnTrayClick=1",   "ResetOnActivate=1",
                                                 "ResetOnCheck=0",       "ResetOnQuilloStart=1"};
  std::vector<std::string> out;
  // Splits on CRLF and keeps file order, which the expected list in the options test follows. Text
  // after the last CRLF is not looked at.
  std::size_t at = 0;
  for (std::size_t end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = file.substr(at, end - at);
    // Section headers and blank lines are skipped. rfind(prefix, 0) == 0 is a starts-with test, so
    // window position, column widths and the account list are left out whatever their values.
    if (line.empty() || line[0] == '[' || defaults.count(line) || line.rfind("WindowPos=", 0) == 0 ||
        line.rfind("ColumnWidth=", 0) == 0 || line.rfind("CheckAccounts=", 0) == 0)
      continue;
    out.push_back(line);
  }
  return out;
}

// Truncated to 255 characters. The tests compare it with the exact caption texts "Pingla" and
// "Pingla (Neue Mails)".
std::string caption(HWND w) {
  char t[256] = {};
  GetWindowTextA(w, t, sizeof t);
  return t;
}

// Each test gets a fresh temporary folder holding a program folder and a user folder, both with a
// blank in the name. StandinMain plays the main program: it answers with the user folder and
// records the frame messages the checker sends. start() fills process and window, and TearDown
// closes them.
class Checker : public ::testing::Test {
 protected:
  ql::standin::StandinMain main;
  ql::e2e::TempDir dir;
  HANDLE process = nullptr;
  HWND window = nullptr;
  // deliver() looks up an account's mailbox here, so account() must be called for a name before
  // mail is delivered to it.
  std::map<std::string, std::string> boxes;  // account -> mailbox on the server

  // Both folders end in a backslash so file names can be appended directly.
  std::string progDir() const { return dir.path() + "Pingla Programme\\"; }
  std::string userDir() const { return dir.path() + "Anna Benutzer\\"; }
  std::string started(const char* program) const { return ql::e2e::readFile(progDir() + program + ".started"); }

  void SetUp() override {
    // Without QL_POP3_PORT there is no server to count against, so the test is skipped rather than
    // failed.
    if (env("QL_POP3_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
    fs::create_directories(progDir());
    fs::create_directories(userDir() + "Accounts");
    fs::create_directories(userDir() + "Attach");
    // The checker and qlchk32 are copied together so both run from the folder with the blank.
    for (const char* exe : {"pingla32.exe", "qlchk32.exe"})
      ASSERT_TRUE(CopyFileA((ql::e2e::binDir() + exe).c_str(), (progDir() + exe).c_str(), FALSE));
    for (const char* as : {"quillo.exe", "playsnd.exe", "notepad.exe"})
      ASSERT_TRUE(CopyFileA((ql::e2e::binDir() + "started_standin.exe").c_str(), (progDir() + as).c_str(), FALSE));
    ql::e2e::writeFile(userDir() + "user.ini", "[User]\r\nSocketStartCheck=0\r\n");
    main.userDirAnswer = userDir();
  }

  void TearDown() override {
    // Closes the checker only when it still runs and its window exists; a test that already ended
    // it set process to null. Up to 15 s is allowed for the exit.
    if (process) {
      if (window && IsWindow(window)) PostMessageA(window, WM_CLOSE, 0, 0);
      if (main.waitFor(process, 15000) == -1) ADD_FAILURE() << "pingla32 did not end";
      CloseHandle(process);
    }
    // Waiting for every qlchk32 to end keeps the next test's process counts starting from zero.
    ql::win::pumpUntil([] { return processesNamed("qlchk32.exe") == 0; }, 15000);
  }

  // Writes a scrambled account file with the default key. The port falls back to QL_POP3_PORT, and
  // extra lines are appended after the fixed ones.
  void account(const std::string& name, const std::string& box, const std::string& extra = {},
               const std::string& port = {}) {
    boxes[name] = box;
    const std::string text = "POPServer=127.0.0.1\r\nPOPPort=" + (port.empty() ? env("QL_POP3_PORT") : port) +
                             "\r\nLogin=" + box + "\r\nPassword=boxpw\r\nAccountDir=" + userDir() + name +
                             "\\\r\nOnlyUnread=1\r\n" + extra;
    fs::create_directories(userDir() + name + "\\in");
    ql::e2e::writeFile(userDir() + "Accounts\\" + name + ".pop", ql::scramble(text, ql::kDefaultScramblerKey));
    const fs::path mailbox = ql::e2e::serverMailbox(box);
    std::error_code ec;
    // The shared server mailbox is emptied of "new" and "cur" mail so that messages from earlier
    // tests do not count. The error_code overload lets a missing folder end the loop quietly.
    for (const char* sub : {"new", "cur"})
      for (const auto& e : fs::directory_iterator(mailbox / sub, ec)) fs::remove(e.path());
  }
  // Drops one message file into the Maildir "new" folder of the account's mailbox. The uid becomes
  // both the file name and the subject.
  void deliver(const std::string& account, const std::string& uid) {
    ql::e2e::writeFile((ql::e2e::serverMailbox(boxes[account]) / "new" / uid).string(),
                       "From: anna@example.test\r\nSubject: " + uid + "\r\n\r\nText\r\n");
  }
  // The text always begins with a "[Check]" header. Tests that need other sections write their own
  // headers after their Check lines.
  void ini(const std::string& lines) { ql::e2e::writeFile(userDir() + "pingla.ini", "[Check]\r\n" + lines); }

  void start() {
    // Started with no arguments. The main window is found by the window property the checker sets,
    // waiting up to 15 s.
    process = ql::standin::startProgramRetrying(progDir() + "pingla32.exe", "");
    ASSERT_TRUE(process);
    ql::win::pumpUntil([&] { return (window = ql::frame::findWindowByProperty(ql::frame::prop::kPingla)) != nullptr; },
                       15000);
    ASSERT_TRUE(window);
  }
  DWORD pid() const { return GetProcessId(process); }
  // Takes the first child of each class, so the checker window is expected to have one list and
  // one toolbar.
  HWND list() const { return FindWindowExA(window, nullptr, "SysListView32", nullptr); }
  HWND toolbar() const { return FindWindowExA(window, nullptr, "ToolbarWindow32", nullptr); }
  std::string cell(int row, int column) const { return cellText(list(), row, column); }
  // Row of an account (rows follow the account files' listing).
  int row(const std::string& name) const {
    // Linear search on column 1, the account name. Returns -1 when no row matches.
    const int n = static_cast<int>(SendMessageA(list(), LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
      if (cell(i, 1) == name) return i;
    return -1;
  }
  std::vector<std::string> rowTexts(const std::string& name) const {
    const int r = row(name);
    std::vector<std::string> out;
    // A missing account gives {"-"}, so a comparison with a five-entry row fails with a readable
    // value.
    if (r < 0) return {"-"};
    // Five entries: the state mark, then columns 1 to 4. For example {"Aktiv", "Work", "   2", "
    // 2", ""}.
    out.push_back(rowState(list(), r));
    for (int c = 1; c < 5; ++c) out.push_back(cell(r, c));
    return out;
  }

  // The check started now has ended in the checker: qlchk32 said so and the checker is idle.
  bool checkEnded(std::size_t endsBefore, DWORD timeoutMs = 60000) {
    // Both conditions must hold: a kReceiveEnded record beyond endsBefore, and the Check button
    // enabled again. With ends() == 2 taken before userCheck(), the wait lasts until a third
    // record arrives, so an earlier end cannot satisfy it.
    return ql::win::pumpUntil(
        [&] {
          return main.recordsOf(ql::frame::kReceiveEnded).size() > endsBefore &&
                 SendMessageA(toolbar(), TB_ISBUTTONENABLED, kCmdCheck, 0) != 0;
        },
        timeoutMs);
  }
  // Records are kept by the fixture's StandinMain, so the count carries over a restart of the
  // checker.
  std::size_t ends() const { return main.recordsOf(ql::frame::kReceiveEnded).size(); }
  // Posted, so this returns at once. Callers take ends() before it and wait with checkEnded().
  void userCheck() { PostMessageA(window, WM_COMMAND, kCmdCheck, 0); }
};

TEST_F(Checker, CountsActiveAccountsOnceAndLoadsWhenAsked) {
  // Three accounts with mail in each. Only Work and Home are listed for checking, and the list
  // spells them in another case ("work,HOME").
  account("Work", "box36");
  account("Home", "box37");
  account("Off", "box38");
  deliver("Work", "w1");
  deliver("Work", "w2");
  deliver("Home", "h1");
  deliver("Off", "o1");
  const std::string sound = dir.path() + "Neue Mail.wav";
  // The sound setting carries the file between semicolons. The test expects the player to get that
  // path as one quoted argument.
  ini("CheckAccounts=work,HOME\r\nCheckAuto=0\r\nCheckOnStart=1\r\nNewMailSound=1;" + sound +
      ";1\r\nNewMailStartQuillo=1\r\n");
  start();
  // the automatic check at the start: two accounts counted, the inactive one skipped
  auto box = ql::e2e::answerMessageBox(pid());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "Pingla");
  EXPECT_EQ(box->text, "Insgesamt 3 neue Mails auf folgenden Accounts: Home, Work.");  // in the list's order
  ASSERT_TRUE(checkEnded(0));
  // Counts are right-aligned to four characters. The inactive row keeps its count cells empty.
  EXPECT_EQ(rowTexts("Work"), (std::vector<std::string>{"Aktiv", "Work", "   2", "   2", ""}));
  EXPECT_EQ(rowTexts("Home"), (std::vector<std::string>{"Aktiv", "Home", "   1", "   1", ""}));
  EXPECT_EQ(rowTexts("Off"), (std::vector<std::string>{"Inaktiv", "Off", "", "", ""}));
  EXPECT_EQ(caption(window), "Pingla (Neue Mails)");
  // the sound player got the file as one argument; the running main program was only brought forward
  EXPECT_EQ(started("playsnd"), "\"" + progDir() + "playsnd.exe\" \"" + sound + "\"\r\n");
  EXPECT_EQ(started("quillo"), "");
  EXPECT_FALSE(main.recordsOf(ql::frame::kCheckerStarted).empty());

  // a click on the tray icon resets the display
  PostMessageA(window, RegisterWindowMessageA("Pingla_Tray"), kTrayId, WM_LBUTTONUP);
  ASSERT_TRUE(ql::win::pumpUntil([&] { return caption(window) == "Pingla"; }, 5000));

  // nothing new on the server: the next check shows nothing
  std::size_t before = ends();
  userCheck();
  ASSERT_TRUE(checkEnded(before));
  EXPECT_EQ(caption(window), "Pingla");

  // a new mail is new once
  deliver("Work", "w3");
  before = ends();
  userCheck();
  box = ql::e2e::answerMessageBox(pid());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Insgesamt 3 neue Mails auf folgenden Accounts: Work.");
  ASSERT_TRUE(checkEnded(before));
  EXPECT_EQ(rowTexts("Work")[3], "   3");
  EXPECT_EQ(caption(window), "Pingla (Neue Mails)");
  // the main program's start resets the display
  PostMessageA(window, main.messages().api, static_cast<WPARAM>(static_cast<std::uint16_t>(ql::frame::kMainEvent)), 0);
  ASSERT_TRUE(ql::win::pumpUntil([&] { return caption(window) == "Pingla"; }, 5000));
  before = ends();
  userCheck();
  ASSERT_TRUE(checkEnded(before));
  EXPECT_EQ(caption(window), "Pingla");
  // After the check has ended, no qlchk32 is left behind.
  EXPECT_EQ(processesNamed("qlchk32.exe"), 0);

  // without a running main program, "Quillo starten" starts quillo.exe with the login
  ql::frame::removeProperty(main.hwnd(), ql::frame::prop::kMain);
  PostMessageA(window, WM_COMMAND, kCmdStartQuillo, 0);
  EXPECT_TRUE(ql::win::pumpUntil([&] { return !started("quillo").empty(); }, 10000));
  EXPECT_EQ(started("quillo").rfind("\"" + progDir() + "quillo.exe\"", 0), 0u) << started("quillo");
  ql::frame::setProperty(main.hwnd(), ql::frame::prop::kMain);

  // "NewMailLoad" 2: the next check loads them
  PostMessageA(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(main.waitFor(process), 0);
  CloseHandle(process);
  process = nullptr;
  std::string settings = ql::e2e::readFile(userDir() + "pingla.ini");
  // The checker rewrote its list in the list's order, with proper case and a trailing comma.
  EXPECT_NE(settings.find("CheckAccounts=Home,Work,\r\n"), std::string::npos) << settings;
  // The saved settings are edited in place. NewMailLoad=2 loads the mail on the next check, and
  // NewMailMessage=0 keeps a message box from blocking that check.
  for (auto [from, to] : {std::pair<std::string, std::string>{"NewMailLoad=0", "NewMailLoad=2"},
                          {"NewMailMessage=1", "NewMailMessage=0"}}) {
    ASSERT_NE(settings.find(from), std::string::npos) << settings;
    settings.replace(settings.find(from), from.size(), to);
  }
  ql::e2e::writeFile(userDir() + "pingla.ini", settings);
  // Taken before the restart. The restarted checker's automatic check then has to add one more
  // kReceiveEnded record.
  before = ends();
  start();
  ASSERT_TRUE(checkEnded(before));
  // Column 4 reaches the loaded counts, 3 for Work and 1 for Home. The poll lasts until both are
  // shown.
  ASSERT_TRUE(ql::win::pumpUntil([&] { return rowTexts("Work")[4] == "   3" && rowTexts("Home")[4] == "   1"; }, 60000))
      << rowTexts("Work")[4] << "/" << rowTexts("Home")[4];
  std::size_t stored = 0;
  for (const char* a : {"Work", "Home"})
    for (const auto& e : fs::directory_iterator(userDir() + a + "\\in")) stored += e.is_regular_file() ? 1 : 0;
  // 4 files in total: 3 in Work's "in" folder and 1 in Home's.
  EXPECT_EQ(stored, 4u);
}

TEST_F(Checker, UnattendedCheckLogsAFailingAccountAndLeavesNoDialog) {
  account("Work", "box36");
  // Points at a port where nothing listens, so this account's connection fails.
  account("Broken", "box37", {}, env("QL_CLOSED_PORT"));
  deliver("Work", "s1");
  // The program line sits in the [NewMail] section with a blank after the semicolon and a trailing
  // blank. The expected command line shows both blanks gone.
  ini("CheckAccounts=Work,Broken,\r\nCheckAuto=0\r\nCheckOnStart=1\r\nCheckSilent=1\r\n[NewMail]\r\n"
      "NewMailProgramm=1; notepad.exe --neue Mails \r\n");
  start();
  ASSERT_TRUE(checkEnded(0));
  const std::string log = ql::e2e::readFile(userDir() + "pingla.clg");
  // the user's own command line runs as written
  EXPECT_TRUE(ql::win::pumpUntil([&] { return !started("notepad").empty(); }, 10000));
  EXPECT_EQ(started("notepad"), "notepad.exe --neue Mails\r\n");
  // one line, "date time - message - automatic answer"
  const std::string line =
      " - Fehler beim Verbinden mit Account 'Broken' Der Server reagiert nicht, es konnte keine "
      "Verbindung hergestellt werden. - OK\r\n";
  // The log must hold exactly one line: a 19-character timestamp of the form day.month.year
  // hours:minutes:seconds, followed by the fixed text.
  ASSERT_EQ(log.size(), 19 + line.size()) << log;
  EXPECT_EQ(log.substr(19), line);
  // no message box, no dialog: the new mail is shown by the caption only
  EXPECT_EQ(caption(window), "Pingla (Neue Mails)");
  // Waiting 1.5 s for a message box that never comes returns nothing.
  EXPECT_FALSE(ql::e2e::answerMessageBox(pid(), IDOK, 1500));
  EXPECT_EQ(processesNamed("qlchk32.exe"), 0);
}

TEST_F(Checker, CancelInTheMiddleLeavesNoReceiveModule) {
  // This port's server stalls, so the check stays in progress long enough to be cancelled.
  account("Stall", "stall", {}, env("QL_MISBEHAVING_PORT"));
  ini("CheckAccounts=Stall,\r\nCheckAuto=0\r\n[NewMail]\r\nNewMailLoad=2\r\n");
  start();
  userCheck();
  // First the row shows the checking mark, then one qlchk32 is running. Only then is Cancel sent,
  // so the cancel hits a check in the middle.
  ASSERT_TRUE(ql::win::pumpUntil([&] { return rowState(list(), 0) == "Aktiv (wird gecheckt)"; }, 20000))
      << rowState(list(), 0);
  ASSERT_TRUE(ql::win::pumpUntil([&] { return processesNamed("qlchk32.exe") == 1; }, 5000));
  PostMessageA(window, WM_COMMAND, kCmdCancel, 0);
  // Cancel must end qlchk32, put the row back to plain "Aktiv" and enable Check again.
  EXPECT_TRUE(ql::win::pumpUntil([&] { return processesNamed("qlchk32.exe") == 0; }, 30000));
  EXPECT_EQ(rowState(list(), 0), "Aktiv");
  EXPECT_NE(SendMessageA(toolbar(), TB_ISBUTTONENABLED, kCmdCheck, 0), 0);
}

}  // namespace

namespace {

bool isChecked(HWND b) { return SendMessageA(b, BM_GETCHECK, 0, 0) == BST_CHECKED; }
// WM_GETTEXT is marshalled by the system across processes, so a plain local buffer works, unlike
// the list and status bar messages above.
std::string textOf(HWND w) {
  char t[600] = {};
  SendMessageA(w, WM_GETTEXT, sizeof t, reinterpret_cast<LPARAM>(t));
  return t;
}
// The `nth` child button of the dialog with this caption (UTF-8 here).
HWND button(HWND dialog, const char* text, int nth = 0) {
  HWND b = nullptr;
  // Dialog captions are ANSI in the other process, so the UTF-8 text, umlauts included, is
  // converted before the search.
  const std::string ansi = ql::utf8ToAnsi(text);
  // nth is zero-based. Each FindWindowExA call continues after the previous match.
  for (int i = 0; i <= nth; ++i) b = FindWindowExA(dialog, b, "Button", ansi.c_str());
  return b;
}
HWND edit(HWND dialog, int nth) {
  HWND e = nullptr;
  for (int i = 0; i <= nth; ++i) e = FindWindowExA(dialog, e, "Edit", nullptr);
  return e;
}
// Sent, so this returns only after the dialog has handled the click.
void click(HWND b) { SendMessageA(b, BM_CLICK, 0, 0); }
// WM_SETTEXT on an edit control also raises its change notification, which lets the dialog apply
// its rules, such as clamping the value.
void type(HWND e, const std::string& text) { SendMessageA(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }

}  // namespace

TEST_F(Checker, OptionsDialogTakesItsRulesAndShowsTheStoredValuesAgain) {
  account("Work", "box39");
  ini("CheckAuto=0\r\n");
  start();
  PostMessageA(window, WM_COMMAND, kCmdOptions, 0);
  HWND dialog = ql::e2e::findWindowOf(pid(), "Optionen");
  ASSERT_TRUE(dialog);
  type(edit(dialog, 0), "999");
  EXPECT_EQ(textOf(edit(dialog, 0)), "500");  // above 500 becomes 500
  type(edit(dialog, 0), "17");
  click(button(dialog, "&Vorher nachfragen", 1));  // the one of "Neue Mails"
  // Asking before loading is expected to tick "Sofort laden" and untick the first "Vorher
  // nachfragen". It is saved as NewMailLoad=1.
  EXPECT_TRUE(isChecked(button(dialog, "So&fort laden")));
  EXPECT_FALSE(isChecked(button(dialog, "&Vorher nachfragen", 0)));
  // Ticking "Ohne Soundkarte" also ticks "Sound spielen", which is saved with an empty file as
  // "NewMailSound=1;;1".
  click(button(dialog, "Ohne Sound&karte"));
  EXPECT_TRUE(isChecked(button(dialog, "Sound spi&elen")));
  click(button(dialog, "&Quillo starten"));
  click(button(dialog, "&Mailbox-Manager starten"));
  // The two start choices exclude each other. The manager wins, which is saved as
  // NewMailStartQuillo=2.
  EXPECT_FALSE(isChecked(button(dialog, "&Quillo starten")));
  click(button(dialog, "E&xternes Programm starten"));
  type(edit(dialog, 1), "C:\\Tools\\melde.exe /neu");
  // Each box is toggled once against its default. For example, "Bei Aktivierung" goes off and is
  // saved as ResetOnActivate=0.
  for (const char* box : {"B&linken", "Bei A&ktivierung", "Zusammen mit &Quillo schließen",
                          "&Unbeaufsichtigte Ausführung", "Nicht &wenn Quillo läuft"})
    click(button(dialog, box));
  // the log buttons: nothing logged yet, then notepad with the log, then deleting it
  PostMessageA(button(dialog, "...", 0), BM_CLICK, 0, 0);
  auto box = ql::e2e::answerMessageBox(pid());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Die Log-Datei ist leer.");
  const std::string log = userDir() + "pingla.clg";
  ql::e2e::writeFile(log, "13.12.2026 09:00:00 - Probe - OK\r\n");
  PostMessageA(button(dialog, "...", 0), BM_CLICK, 0, 0);
  EXPECT_TRUE(ql::win::pumpUntil([&] { return !started("notepad").empty(); }, 10000));
  EXPECT_EQ(started("notepad"), "notepad.exe \"" + log + "\"\r\n");
  // The "X" button asks first. Answering Yes must delete the file within 5 s.
  PostMessageA(button(dialog, "X"), BM_CLICK, 0, 0);
  box = ql::e2e::answerMessageBox(pid(), IDYES);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, ql::utf8ToAnsi("Log-Datei wirklich löschen?"));
  EXPECT_TRUE(ql::win::pumpUntil([&] { return !ql::fileExists(log); }, 5000));

  click(button(dialog, "&OK"));
  // written as soon as the dialog has closed
  ASSERT_TRUE(ql::win::pumpUntil(
      [&] { return ql::e2e::readFile(userDir() + "pingla.ini").find("CheckIntervall=17") != std::string::npos; },
      5000));
  // Only non-default lines remain, in file order. CheckAuto=0 is kept because its default is 1.
  const auto s = changedSettings(ql::e2e::readFile(userDir() + "pingla.ini"));
  EXPECT_EQ(s, (std::vector<std::string>{"CloseWithQuillo=1", "CheckIntervall=17", "CheckAuto=0", "CheckSilent=1",
                                         "CheckNotWithQuillo=1", "NewMailLoad=1", "NewMailSound=1;;1", "NewMailBlink=1",
                                         "NewMailStartQuillo=2", "NewMailProgramm=1;C:\\Tools\\melde.exe /neu",
                                         "ResetOnActivate=0"}));
  // For a status bar, WM_GETTEXT gives the text of part 0, which shows the interval.
  EXPECT_EQ(textOf(FindWindowExA(window, nullptr, "msctls_statusbar32", nullptr)), "Alle 17 Minuten");

  // opened again, the dialog shows what was stored
  PostMessageA(window, WM_COMMAND, kCmdOptions, 0);
  // Polls with a short find timeout until a visible "Optionen" window exists again.
  ASSERT_TRUE(ql::win::pumpUntil(
      [&] { return IsWindowVisible(dialog = ql::e2e::findWindowOf(pid(), "Optionen", 200)); }, 10000));
  EXPECT_EQ(textOf(edit(dialog, 0)), "17");
  EXPECT_EQ(textOf(edit(dialog, 1)), "C:\\Tools\\melde.exe /neu");
  for (const char* on :
       {"So&fort laden", "Sound spi&elen", "Ohne Sound&karte", "&Mailbox-Manager starten", "B&linken",
        "E&xternes Programm starten", "&Unbeaufsichtigte Ausführung", "Zusammen mit &Quillo schließen"})
    EXPECT_TRUE(isChecked(button(dialog, on))) << on;
  EXPECT_TRUE(isChecked(button(dialog, "&Vorher nachfragen", 1)));
  // CheckOnStart was never set, so "Sofort bei Programmstart" stays off.
  for (const char* off : {"&Quillo starten", "Bei A&ktivierung", "&Sofort bei Programmstart"})
    EXPECT_FALSE(isChecked(button(dialog, off))) << off;
  // Cancel, so the stored values are left as checked above.
  click(button(dialog, "&Abbrechen"));
}

TEST_F(Checker, AutomaticCheckFromTheTimerLeavesNoReceiveModule) {
  account("Work", "box33");
  account("Home", "box34");
  account("Off", "box35");
  deliver("Work", "t1");
  deliver("Home", "t2");
  deliver("Home", "t3");
  // The interval is 1 minute and the automatic check is on. The first check comes from the timer,
  // hence the 100 s wait below.
  ini("CheckAccounts=Work,Home,\r\nCheckIntervall=1\r\nCheckAuto=1\r\n[NewMail]\r\nNewMailMessage=0\r\n");
  start();
  EXPECT_TRUE(ql::win::pumpUntil(
      [&] { return textOf(FindWindowExA(window, nullptr, "msctls_statusbar32", nullptr)) == "Alle 1 Minuten"; }, 5000));
  ASSERT_TRUE(checkEnded(0, 100000));
  EXPECT_EQ(rowTexts("Work"), (std::vector<std::string>{"Aktiv", "Work", "   1", "   1", ""}));
  EXPECT_EQ(rowTexts("Home"), (std::vector<std::string>{"Aktiv", "Home", "   2", "   2", ""}));
  EXPECT_EQ(rowTexts("Off"), (std::vector<std::string>{"Inaktiv", "Off", "", "", ""}));
  EXPECT_EQ(caption(window), "Pingla (Neue Mails)");
  // The timer's check must not leave a qlchk32 running.
  EXPECT_TRUE(ql::win::pumpUntil([] { return processesNamed("qlchk32.exe") == 0; }, 10000));
}

TEST_F(Checker, ScreenshotsOfWindowOptionsAndTrayMenu) {
  account("Work", "box30");
  account("Home", "box31");
  account("Privat", "box32");
  deliver("Work", "p1");
  deliver("Work", "p2");
  deliver("Home", "p3");
  ini("CheckAccounts=Work,Home,\r\nCheckOnStart=1\r\n[NewMail]\r\nNewMailMessage=0\r\n");
  // Called before start(), so it applies to the checker process started next.
  ql::win::testing::drawCaptionsOf("pingla32.exe");
  start();
  ASSERT_TRUE(checkEnded(0));
  ql::win::pumpUntil([] { return false; }, 1500);  // the countdown has ticked on
  EXPECT_TRUE(ql::win::testing::saveScreenshot("pingla_window"));

  PostMessageA(window, WM_COMMAND, kCmdOptions, 0);
  HWND dialog = ql::e2e::findWindowOf(pid(), "Optionen");
  ASSERT_TRUE(dialog);
  ql::win::pumpUntil([] { return false; }, 500);
  EXPECT_TRUE(ql::win::testing::saveScreenshot("pingla_options"));
  click(button(dialog, "&Abbrechen"));

  // The notification area is not drawn here: the icon's callback opens the menu as a right click would.
  RECT r;
  GetWindowRect(window, &r);
  // Puts the cursor beside the window's lower right corner, where the menu opens when it follows
  // the cursor.
  SetCursorPos(r.right + 180, r.bottom);
  PostMessageA(window, RegisterWindowMessageA("Pingla_Tray"), kTrayId, WM_RBUTTONUP);
  HWND menu = nullptr;
  ASSERT_TRUE(ql::win::pumpUntil(
      [&] { return (menu = FindWindowA("#32768", nullptr)) != nullptr && IsWindowVisible(menu); }, 10000));
  ql::win::pumpUntil([] { return false; }, 500);
  EXPECT_TRUE(ql::win::testing::saveScreenshot("pingla_tray_menu"));
  // WM_CANCELMODE makes the checker drop its menu mode, so the menu closes.
  PostMessageA(window, WM_CANCELMODE, 0, 0);
  EXPECT_TRUE(ql::win::pumpUntil([&] { return !IsWindowVisible(menu); }, 5000));
}

TEST_F(Checker, EachTriggerResetsTheNewMailDisplayAndBrokenReportsChangeNothing) {
  account("Work", "box29");
  ini("CheckAccounts=Work,\r\nCheckAuto=0\r\n[NewMail]\r\nNewMailMessage=0\r\n");
  start();
  const UINT api = main.messages().api, tray = RegisterWindowMessageA("Pingla_Tray");
  // The same 16-bit narrowing and zero widening as for the codes posted above.
  auto code = [](int c) { return static_cast<WPARAM>(static_cast<std::uint16_t>(c)); };
  int mails = 0;
  // Each time one more mail, so that the check sets the display again.
  auto newMail = [&] {
    deliver("Work", "r" + std::to_string(++mails));
    const std::size_t before = ends();
    userCheck();
    // An ASSERT in this lambda returns only from the lambda, so the loop goes on even when the
    // assertion fails.
    ASSERT_TRUE(checkEnded(before));
    ASSERT_EQ(caption(window), "Pingla (Neue Mails)");
  };
  // Each case is one message to post, with whether it must reset the caption to "Pingla".
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool resets;
  } cases[] = {
      {"menu entry to reset the mails", WM_COMMAND, 1003, 0, true},
      {"click on the tray icon", tray, kTrayId, WM_LBUTTONUP, true},
      {"mouse moving over the tray icon", tray, kTrayId, WM_MOUSEMOVE, false},
      {"main program started", api, code(ql::frame::kMainEvent), 0, true},
      {"main program received", api, code(ql::frame::kMainEvent2), 2, true},
      {"other main program event", api, code(ql::frame::kMainEvent2), 1, false},
  };
  // Non-resetting cases leave the caption set, so new mail is only delivered after a case that
  // reset it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (caption(window) != "Pingla (Neue Mails)") newMail();
    PostMessageA(window, c.message, c.wParam, c.lParam);
    if (c.resets) {
      EXPECT_TRUE(ql::win::pumpUntil([&] { return caption(window) == "Pingla"; }, 5000));
    } else {
      // A case that must not reset gets 500 ms, after which the caption must still show new mail.
      ql::win::pumpUntil([] { return false; }, 500);
      EXPECT_EQ(caption(window), "Pingla (Neue Mails)");
    }
  }
  // a check by the user starts by resetting it
  if (caption(window) != "Pingla (Neue Mails)") newMail();
  const std::size_t before = ends();
  userCheck();
  // The reset is seen before the check ends. After the end the caption stays "Pingla" because
  // nothing new has arrived.
  EXPECT_TRUE(ql::win::pumpUntil([&] { return caption(window) == "Pingla"; }, 5000));
  ASSERT_TRUE(checkEnded(before));
  EXPECT_EQ(caption(window), "Pingla");

  // reports of accounts not listed, or with numbers that do not parse, change nothing
  const auto shown = rowTexts("Work");
  // The reports are: an account not listed, a count that is not a number, a missing count, a count
  // too large to parse, no comma at all, and an empty text. None may change the row or the
  // caption.
  for (const char* report : {"Nobody,5,5", "Work,x,1", "Work,5,", "Work,99999999999999999999,1", "Work", ""})
    ql::frame::notifyText(window, main.messages().check, ql::frame::kCountReport, report);
  EXPECT_EQ(rowTexts("Work"), shown);
  EXPECT_EQ(caption(window), "Pingla");
}

TEST_F(Checker, ClosesWithTheMainProgramWhenAsked) {
  account("Work", "box28");
  // The section header goes after the Check lines, so CloseWithQuillo is read from [Main].
  ini("CheckAuto=0\r\n[Main]\r\nCloseWithQuillo=1\r\n");
  start();
  // a new main window is no reason to go
  PostMessageA(window, main.messages().api, static_cast<WPARAM>(static_cast<std::uint16_t>(ql::frame::kNewMainWindow)),
               reinterpret_cast<LPARAM>(main.hwnd()));
  ql::win::pumpUntil([] { return false; }, 500);
  EXPECT_TRUE(IsWindow(window));
  // The same report with no handle makes the checker close, because CloseWithQuillo=1, and it must
  // exit with code 0.
  PostMessageA(window, main.messages().api, static_cast<WPARAM>(static_cast<std::uint16_t>(ql::frame::kNewMainWindow)),
               0);
  EXPECT_EQ(main.waitFor(process, 10000), 0);
  CloseHandle(process);
  process = nullptr;
  EXPECT_NE(ql::e2e::readFile(userDir() + "pingla.ini").find("CloseWithQuillo=1\r\n"),
            std::string::npos);  // saved on the way out
}

TEST_F(Checker, AsksBeforeClosingWhenTheUserWantsIt) {
  account("Work", "box27");
  ini("CheckAuto=0\r\n[Main]\r\nAskOnXClose=1\r\n");
  start();
  // No first, then Yes. After No the window must still exist; after Yes the process must end with
  // code 0.
  for (int answer : {IDNO, IDYES}) {
    PostMessageA(window, WM_CLOSE, 0, 0);
    auto box = ql::e2e::answerMessageBox(pid(), answer);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "Pingla wirklich beenden?");
    if (answer == IDNO) {
      ql::win::pumpUntil([] { return false; }, 500);
      EXPECT_TRUE(IsWindow(window));
    }
  }
  EXPECT_EQ(main.waitFor(process, 10000), 0);
  CloseHandle(process);
  process = nullptr;
}

TEST_F(Checker, WithoutDialUpConnectionTheAutomaticCheckWaitsFiveSeconds) {
  account("Work", "box26");
  // No dial-up connection exists here, so the automatic check at start cannot go ahead.
  ini("CheckAccounts=Work,\r\nCheckOnStart=1\r\nCheckOnlyWithDUN=1\r\n");
  start();
  HWND bar = nullptr;
  ASSERT_TRUE(ql::win::pumpUntil(
      [&] { return (bar = FindWindowExA(window, nullptr, "msctls_statusbar32", nullptr)) != nullptr; }, 5000));
  // no dial-up connection here: the countdown restarts at 5 seconds, runs out and restarts again
  std::vector<std::string> seen;
  // Records each distinct text of status part 1 until the wanted text shows, for up to 10 s per
  // call.
  auto watch = [&](const std::string& until) {
    return ql::win::pumpUntil(
        [&] {
          const std::string t = statusPart(bar, 1);
          if (seen.empty() || seen.back() != t) seen.push_back(t);
          return t == until;
        },
        10000);
  };
  EXPECT_TRUE(watch("Countdown: 00:05"));
  EXPECT_TRUE(watch("Countdown: 00:01"));
  EXPECT_TRUE(watch("Countdown: 00:05"));  // the next try, again without a connection
  for (const auto& t : seen)
    EXPECT_TRUE(t.rfind("Countdown: 00:0", 0) == 0 || t.empty() || t == "Countdown: 05:00") << t;
  // No qlchk32 started and no check began while it waited.
  EXPECT_TRUE(main.recordsOf(ql::frame::kCheckerStarted).empty());  // no check started
  EXPECT_EQ(processesNamed("qlchk32.exe"), 0);
}

TEST_F(Checker, MailboxManagerIsStartedOnceAndThenBroughtForward) {
  account("Work", "box25");
  ini("CheckAuto=0\r\n");
  start();
  // Command id of the entry that starts the mailbox manager, which runs as qlchk32.
  constexpr int kCmdStartManager = 1006;
  PostMessageA(window, WM_COMMAND, kCmdStartManager, 0);
  HWND manager = nullptr;
  ASSERT_TRUE(
      ql::win::pumpUntil([&] { return (manager = FindWindowA("QLCHK32_MailboxManager", "Quillo Mailbox-Manager")) != nullptr; }, 30000));
  EXPECT_EQ(processesNamed("qlchk32.exe"), 1);
  // Minimised, so that the second command can be seen bringing the window back.
  ShowWindow(manager, SW_MINIMIZE);
  PostMessageA(window, WM_COMMAND, kCmdStartManager, 0);
  EXPECT_TRUE(ql::win::pumpUntil([&] { return !IsIconic(manager); }, 10000));
  EXPECT_EQ(processesNamed("qlchk32.exe"), 1);  // no second one
  PostMessageA(manager, WM_CLOSE, 0, 0);
  // Closing the manager window ends its qlchk32.
  EXPECT_TRUE(ql::win::pumpUntil([] { return processesNamed("qlchk32.exe") == 0; }, 15000));
}

TEST_F(Checker, AutomaticCheckAsksFirstAndStaysAwayFromARunningMainProgram) {
  account("Work", "box24");
  deliver("Work", "q1");
  ini("CheckAccounts=Work,\r\nCheckOnStart=1\r\nCheckAsk=1\r\nCheckNotWithQuillo=1\r\n[NewMail]\r\nNewMailMessage="
      "0\r\n");
  start();
  // asked first; then the running main program keeps the check from starting
  auto box = ql::e2e::answerMessageBox(pid(), IDYES);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Soll nach neuen Mails geschaut werden?");
  ql::win::pumpUntil([] { return false; }, 1500);
  EXPECT_TRUE(main.recordsOf(ql::frame::kCheckerStarted).empty());
  EXPECT_EQ(processesNamed("qlchk32.exe"), 0);
  // the user's own check is neither asked about nor kept away
  const std::size_t before = ends();
  userCheck();
  ASSERT_TRUE(checkEnded(before));
  // Exactly one checker start, the user's. Its count for Work is 1.
  EXPECT_EQ(main.recordsOf(ql::frame::kCheckerStarted).size(), 1u);
  EXPECT_EQ(rowTexts("Work")[2], "   1");
  // With NewMailMessage=0 and no question for a user's check, no box appears.
  EXPECT_FALSE(ql::e2e::answerMessageBox(pid(), IDOK, 1000));
}
