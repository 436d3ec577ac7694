// qlchk32's mailbox manager as the main program starts it ("Modus=1"), against the loopback
// Dovecot: driven through its own menu commands and its list view, its message boxes answered
// as a user would; afterwards the server's mailbox and the inbox are checked.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <functional>
#include <iostream>
#include <filesystem>
#include <map>

#include "base/ansi.h"
#include "base/scrambler.h"
#include "frame/codes.h"
#include "receive/mailbox/mailbox_commands.h"
#include "tests/e2e/e2e_support_win.h"
#include "tests/standins/standin_main_win.h"
#include "transport/pop_connection_win.h"
#include "win/message_window_win.h"
#include "win/testing/window_testing_win.h"

namespace {

namespace fs = std::filesystem;
namespace mbx = ql::receive::mailbox;
using ql::e2e::env;

// Collects only the bare file names and sorts them, so tests can compare against fixed lists and
// use binary_search. Passing an error_code makes a missing directory give an empty list rather
// than an exception.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The sample mails of tests/servers/sample-mail, through Wine's drive for the Unix root.
std::string sample(const char* name) {
  // QL_SOURCE_DIR is a Unix path with forward slashes; after the drive prefix every slash becomes
  // a backslash, so the Windows file call reads it as an ordinary path.
  std::string path = std::string("Z:") + QL_SOURCE_DIR + "/tests/servers/sample-mail/" + name + ".eml";
  std::replace(path.begin(), path.end(), '/', '\\');
  return ql::e2e::readFile(path);
}

// Has no Date header, so the list shows "(Konnte nicht ermittelt werden)" in the date column for
// this mail.
const std::string kDateless = "From: Ohne Datum <o@example.test>\r\nSubject: kein Datum\r\n\r\nText\r\n";

// Memory in another process, for the list view and status bar messages that carry pointers.
class RemoteBuffer {
 public:
  // List view and status bar messages carry a pointer that the manager's own process dereferences,
  // so the struct and the text area must be committed in that process. If OpenProcess fails,
  // memory_ stays null and ok() reports false.
  RemoteBuffer(HWND window, std::size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    memory_ = process_ ? VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE) : nullptr;
  }
  // The memory is freed before the handle is closed, because VirtualFreeEx needs that handle.
  ~RemoteBuffer() {
    if (memory_) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  // The address belongs to the other process. It is only passed in messages or to put/get, never
  // dereferenced here.
  char* at(std::size_t offset) const { return static_cast<char*>(memory_) + offset; }
  void put(std::size_t offset, const void* data, std::size_t n) const { WriteProcessMemory(process_, at(offset), data, n, nullptr); }
  // The result is cut at the first NUL, so a 512-byte read holding "Work\0..." gives "Work".
  // Without a NUL, all n bytes are kept.
  std::string get(std::size_t offset, std::size_t n) const {
    std::string s(n, '\0');
    ReadProcessMemory(process_, at(offset), s.data(), n, nullptr);
    return s.substr(0, s.find('\0'));
  }
  bool ok() const { return memory_ != nullptr; }

 private:
  HANDLE process_ = nullptr;
  void* memory_ = nullptr;
  std::size_t size_;
};

// The manager's list view and status bar, read and worked from the test process.
struct ManagerWindow {
  // The toolbar is only read, to tell from its button states whether the manager is busy.
  HWND window = nullptr, list = nullptr, status = nullptr, toolbar = nullptr;

  explicit ManagerWindow(HWND w) : window(w) {
    list = GetDlgItem(w, mbx::kIdList);
    status = GetDlgItem(w, mbx::kIdStatus);
    toolbar = GetDlgItem(w, mbx::kIdToolbar);
  }
  // LVM_GETITEMCOUNT carries no pointer, so no remote buffer is needed.
  int rows() const { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }
  // A single remote buffer holds the LVITEMA at offset 0 and the 512-byte text area right after
  // it. pszText points at that area, so the list view copies the cell text there, and get reads it
  // back from the same offset.
  std::string text(int row, int column) const {
    RemoteBuffer b(list, sizeof(LVITEMA) + 512);
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = b.at(sizeof item);
    item.cchTextMax = 512;
    b.put(0, &item, sizeof item);
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(b.at(0)));
    return b.get(sizeof item, 512);
  }
  // The six columns, as the tests expect them, are state, number, size, sender, subject and date.
  std::vector<std::string> row(int r) const {
    std::vector<std::string> out;
    for (int c = 0; c < 6; ++c) out.push_back(text(r, c));
    return out;
  }
  // The status bar writes the part's text into the remote buffer, which is read back up to its
  // NUL.
  std::string panel(int part) const {
    RemoteBuffer b(status, 512);
    SendMessageA(status, SB_GETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(b.at(0)));
    return b.get(0, 512);
  }
  // LVM_SETITEMSTATE uses only stateMask and state from the item. A row of -1 applies the change
  // to every item.
  void setState(int row, UINT state, UINT mask) const {
    RemoteBuffer b(list, sizeof(LVITEMA));
    LVITEMA item{};
    item.stateMask = mask;
    item.state = state;
    b.put(0, &item, sizeof item);
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(b.at(0)));
  }
  // Only `row` selected, and focused.
  void select(int row) const {
    // Clears selection and focus everywhere first; otherwise an earlier selection would remain and
    // the next command would act on several mails.
    setState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    setState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  // Only the selected bit changes, on every row; the focus stays where it was.
  void selectAll() const { setState(-1, LVIS_SELECTED, LVIS_SELECTED); }
  bool enabled(int command) const { return SendMessageA(toolbar, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0) != 0; }
  // Cancel disabled means no operation is running, and Disconnect enabled means the connection is
  // still up. Tests wait on both before reading results.
  bool idle() const { return !enabled(mbx::kCmdCancel) && enabled(mbx::kCmdDisconnect); }
  // Runs a command that asks nothing and returns when it is done.
  void run(int command) const { SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(command), 0); }
  // Returns at once. It is used for commands that open a message box or dialog, since SendMessage
  // would block the test until that box was answered.
  void post(int command) const { PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(command), 0); }
};

// Stands in for the help viewer: WinHelp hands each request to the window of class "MS_WINHELP"
// as WM_COPYDATA (size, command, data, reserved, file name offset, data offset; then the name).
class HelpViewer : public ql::win::MessageWindow {
 public:
  // One help call, decoded from the WM_COPYDATA bytes.
  struct Request {
    WORD command;
    LONG data;
    std::string file;
  };
  // Kept in arrival order; the help test reads the first and second entries.
  std::vector<Request> requests;

 protected:
  // Data shorter than 16 bytes is refused, because the fields read here reach up to offset 14. The
  // name is measured with strnlen bounded by the bytes after its offset, so a missing terminator
  // cannot run past the copy. A name offset at or beyond cbData leaves file empty.
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != WM_COPYDATA) return MessageWindow::onMessage(msg, wParam, lParam);
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const auto* bytes = static_cast<const char*>(copy->lpData);
    if (copy->cbData < 16) return FALSE;
    Request r{};
    WORD nameAt = 0;
    std::memcpy(&r.command, bytes + 2, 2);
    std::memcpy(&r.data, bytes + 4, 4);
    std::memcpy(&nameAt, bytes + 12, 2);
    if (nameAt < copy->cbData) r.file.assign(bytes + nameAt, strnlen(bytes + nameAt, copy->cbData - nameAt));
    requests.push_back(r);
    return TRUE;
  }
};

// The default wait is 30 seconds. Tests also pass a predicate that is never true, which turns this
// into a pause of fixed length.
bool waitUntil(const std::function<bool()>& done, DWORD ms = 30000) { return ql::win::pumpUntil(done, ms); }

// Each test gets its own temporary folder and its own mailbox on the server.
class MailboxManagerE2E : public ::testing::Test {
 protected:
  ql::standin::StandinMain main;
  ql::e2e::TempDir dir;
  std::string box;
  // The module started by start(); TearDown and closeAndWait use it.
  HANDLE process = nullptr;

  // Without the POP3 port in the environment, every test in this fixture is skipped.
  void SetUp() override {
    if (env("QL_POP3_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
    static const std::map<std::string, std::string> boxes = {
        {"ListsLoadsDeletesAndUndoesThroughTheWindow", "box35"},
        {"ListsAndLoadsOverTls", "box36"},
        {"ScreenshotsOfWindowAndViewers", "box37"},
        {"ClosingWhileLoadingKeepsEveryMailOnTheServer", "box38"},
        {"CancelDuringLoadingTakesBackTheDeletions", "box39"},
        {"SaveAsWritesTheMailAsTheServerHasIt", "box29"},
        {"CancelDuringListingKeepsWhatIsKnown", "box28"},
        {"CancelDuringDeletingTakesThemBackWithoutAsking", "box27"},
        {"DISABLED_BenchListing", "box26"},
        {"KeepAliveHoldsAnIdleConnection", "box34"},
        {"F1OpensTheHelpAtTheManagersTopic", "box33"},
    };
    // at() throws for a test name missing from the map, so each new test needs its own mailbox
    // entry. Separate mailboxes keep one test's mails out of another.
    box = boxes.at(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Empties the Maildir's new and cur, so the server's numbering starts again from the seeded
    // mails.
    for (const char* sub : {"new", "cur"})
      for (const auto& name : filesIn(ql::e2e::serverMailbox(box) / sub)) fs::remove(ql::e2e::serverMailbox(box) / sub / name);
    fs::create_directories(dir.path() + "Accounts");
    fs::create_directories(dir.path() + "Attach");
    fs::create_directories(inbox());
  }

  void TearDown() override {
    // A zero timeout only polls. A module still running after a failed test is killed, so its
    // window cannot disturb the next test.
    if (process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 9);
  }

  // Lies under the AccountDir written into the account, "Work\\", plus "in\\".
  std::string inbox() const { return dir.path() + "Work\\in\\"; }

  // Writes CRLF-separated key=value lines, scrambled with the default key into Accounts\\Work.pop,
  // named after "Check=Work". TLS switches the host, takes the port from QL_POP3S_PORT and adds
  // SecurePop=1. extra is appended as it is, so it must end in CRLF itself.
  void writeAccount(bool tls = false, const std::string& extra = {}) {
    const std::string text = std::string("POPServer=") + (tls ? "localhost" : "127.0.0.1") +
                             "\r\nPOPPort=" + env(tls ? "QL_POP3S_PORT" : "QL_POP3_PORT") + "\r\nLogin=" + box +
                             "\r\nPassword=boxpw\r\nAccountDir=" + dir.path() + "Work\\\r\n" +
                             (tls ? "SecurePop=1\r\n" : "") + extra;
    ql::e2e::writeFile(dir.path() + "Accounts\\Work.pop", ql::scramble(text, ql::kDefaultScramblerKey));
  }

  // Logs in, asks the message count and disconnects. Because it asserts inside a void helper, a
  // failure returns only from here, not from the calling test.
  void stat() {
    long count = 0;
    ql::transport::PopConnection pop(10);
    ASSERT_TRUE(pop.connect("127.0.0.1", std::atoi(env("QL_POP3_PORT").c_str()), 0)) << pop.errorText();
    ASSERT_TRUE(pop.client().login(false, box, "boxpw")) << pop.errorText();
    ASSERT_TRUE(pop.client().messageCount(count));
    pop.disconnect();
  }

  // Mails numbered by the server in this order; each file's name is its unique id.
  void seed(const std::vector<std::pair<std::string, std::string>>& mails) {
    // Calling stat after each file lets the server take the files up one by one, which is how the
    // vector's order becomes the message numbers.
    for (const auto& [uid, content] : mails) {
      ql::e2e::writeFile((ql::e2e::serverMailbox(box) / "new" / uid).string(), content);
      stat();
    }
  }
  // Many mails at once, numbered after those seeded before.
  void seedMany(int n, const std::string& prefix, std::size_t bodyBytes = 10) {
    // All n files are written before a single stat. Mail i gets subject "Nummer i" and bodyBytes
    // 'x' characters; 12 mails of 400000 bytes make about 4.8 MB, enough for a load to be still
    // running when close or cancel arrives.
    for (int i = 0; i < n; ++i)
      ql::e2e::writeFile((ql::e2e::serverMailbox(box) / "new" / (prefix + std::to_string(i))).string(),
                         "From: f" + std::to_string(i) + "@example.test\r\nSubject: Nummer " + std::to_string(i) +
                             "\r\nDate: Sun, 13 Dec 2026 08:00:00 +0100\r\n\r\n" + std::string(bodyBytes, 'x') + "\r\n");
    stat();
  }

  std::vector<std::string> onServer() const {
    auto names = filesIn(ql::e2e::serverMailbox(box) / "cur");
    for (const auto& n : filesIn(ql::e2e::serverMailbox(box) / "new")) names.push_back(n);
    // Names in cur carry Maildir flags after a colon, for example "big3:2,S". Cutting there leaves
    // the unique id as it was seeded.
    for (auto& n : names) n = n.substr(0, n.find(':'));
    std::sort(names.begin(), names.end());
    return names;
  }

  // Starts the manager with the account in "Check=", which it connects at once; -1 rows: no wait.
  ManagerWindow start(int expectedRows) {
    const std::string params = "Modus=1;Check=Work;ProgDir=" + dir.path() + ";UserDir=" + dir.path() + ";TempDir=" +
                               dir.path() + ";ActHwnd=" + std::to_string(reinterpret_cast<std::uintptr_t>(main.hwnd())) + ";";
    process = main.startModule(ql::e2e::binDir() + "qlchk32.exe", "QLCHK32\\QUILLO;", params, dir.path());
    HWND w = ql::e2e::findModuleWindowOf(GetProcessId(process), "Quillo Mailbox-Manager");
    ManagerWindow m(w);
    EXPECT_TRUE(w);
    // Waits for the row count and for idle together, since rows can be present before the listing
    // has finished. A failure prints the count it saw.
    if (expectedRows >= 0) {
      EXPECT_TRUE(waitUntil([&] { return m.rows() == expectedRows && m.idle(); })) << m.rows();
    }
    return m;
  }

  // Returns the module's exit code, waiting at most 30 seconds for it.
  int closeAndWait(const ManagerWindow& m) {
    PostMessageA(m.window, WM_CLOSE, 0, 0);
    return main.waitFor(process, 30000);
  }
};

// The expectations are written as UTF-8 in the source, while the module shows ANSI text, so
// umlauts must be converted before comparing.
std::string ansi(const std::string& utf8) { return ql::utf8ToAnsi(utf8); }

TEST_F(MailboxManagerE2E, ListsLoadsDeletesAndUndoesThroughTheWindow) {
  seed({{"01-gruesse", sample("01-gruesse")}, {"02-anhang", sample("02-anhang")}, {"03-dateless", kDateless}});
  // 3 seeded mails plus 98 make 101, so the number column is three digits wide: "  1" up to "101".
  seedMany(98, "z");  // 101 mails: three-digit numbers
  writeAccount();
  ManagerWindow m = start(101);

  EXPECT_EQ(m.row(0), (std::vector<std::string>{"Ungelesen", "  1", "     1 KB",
                                                 ansi("Jürgen Müller <juergen@example.test>"),
                                                 ansi("Grüße aus Köln"), "11.12.2026 09:15:00"}));
  EXPECT_EQ(m.row(1), (std::vector<std::string>{"Ungelesen", "  2", "     1 KB", "Anna Schmidt <anna@example.test>",
                                                 "Rechnung mit Anhang", "11.12.2026 10:30:00"}));
  EXPECT_EQ(m.row(2), (std::vector<std::string>{"Ungelesen", "  3", "     1 KB", "Ohne Datum <o@example.test>",
                                                 "kein Datum", "(Konnte nicht ermittelt werden)"}));
  EXPECT_EQ(m.text(100, 1), "101");
  // Panel 0 holds the account, panel 1 the mail count, both after a leading space.
  EXPECT_EQ(m.panel(0), " Work");
  EXPECT_EQ(m.panel(1), " 101 Mail(s)");

  // Load: the mail is stored and stays on the server.
  m.select(0);
  // run uses SendMessage, which returns only after the load, so the inbox can be counted straight
  // away.
  m.run(mbx::kCmdLoad);
  EXPECT_EQ(m.text(0, 0), "Gelesen");
  EXPECT_EQ(filesIn(inbox()).size(), 1u);
  // Load and delete: stored, then marked deleted.
  m.select(1);
  m.run(mbx::kCmdLoadAndDelete);
  EXPECT_EQ(m.text(1, 0), ansi("Gelesen & Gelöscht"));
  EXPECT_EQ(filesIn(inbox()).size(), 2u);
  // The load writes the attachment of 02-anhang into the Attach folder.
  EXPECT_EQ(ql::e2e::readFile(dir.path() + "Attach\\rechnung.txt"), "Rechnung Nr. 42\nBetrag: 12,34 EUR\n");
  // Delete asks first.
  m.select(2);
  m.post(mbx::kCmdDelete);
  // The confirmation box is answered with Yes, which lets the posted delete go ahead.
  auto asked = ql::e2e::answerMessageBox(GetProcessId(process), IDYES);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->title, "Quillo Mailbox-Manager");
  EXPECT_EQ(asked->text, ansi("Sollen die markierten Mails wirklich gelöscht werden?"));
  EXPECT_TRUE(waitUntil([&] { return m.text(2, 0) == ansi("Ungelesen & Gelöscht") && m.idle(); }));
  // Undo: every deletion taken back.
  m.run(mbx::kCmdUndoDeletions);
  EXPECT_EQ(m.text(1, 0), "Gelesen");
  EXPECT_EQ(m.text(2, 0), "Ungelesen");
  // Delete again, then disconnect: QUIT commits it.
  m.select(2);
  m.post(mbx::kCmdDelete);
  ASSERT_TRUE(ql::e2e::answerMessageBox(GetProcessId(process), IDYES));
  EXPECT_TRUE(waitUntil([&] { return m.text(2, 0) == ansi("Ungelesen & Gelöscht") && m.idle(); }));
  m.run(mbx::kCmdDisconnect);
  EXPECT_EQ(m.rows(), 0);
  EXPECT_EQ(m.panel(0), " (Keine Verbindung)");
  EXPECT_EQ(closeAndWait(m), 0);

  // Worked through: 101 mails minus 03-dateless, deleted again before QUIT, leave 100. 02-anhang
  // stays because the undo took back its deletion.
  auto server = onServer();
  EXPECT_EQ(server.size(), 100u);
  EXPECT_TRUE(std::binary_search(server.begin(), server.end(), "01-gruesse"));
  EXPECT_TRUE(std::binary_search(server.begin(), server.end(), "02-anhang"));
  EXPECT_FALSE(std::binary_search(server.begin(), server.end(), "03-dateless"));
  // The register knows the loaded mails; the settings were written.
  const std::string seen = ql::e2e::readFile(dir.path() + "Accounts\\Work.uid");
  // Each loaded unique id is preceded by CRLF, in the order they were loaded.
  EXPECT_EQ(seen, "\r\n01-gruesse\r\n02-anhang");
  EXPECT_NE(ql::e2e::readFile(dir.path() + "mboxmng.ini").find("ColumnWidth=26,32,62,190,190,100\r\n"), std::string::npos);
  EXPECT_EQ(main.recordsOf(ql::frame::kMailboxManagerLoads).size(), 2u);
  EXPECT_EQ(main.recordsOf(ql::frame::kMailStored).size(), 2u);
  EXPECT_EQ(main.recordsOf(ql::frame::kAccountDone).size(), 2u);
  // No file ending in "~.tmp" may be left in the folder after the run.
  for (const auto& f : filesIn(dir.path())) EXPECT_EQ(f.find("~.tmp"), std::string::npos) << f;
}

TEST_F(MailboxManagerE2E, ListsAndLoadsOverTls) {
  seed({{"01-gruesse", sample("01-gruesse")}, {"02-anhang", sample("02-anhang")}});
  writeAccount(true);
  ManagerWindow m = start(2);
  EXPECT_EQ(m.text(0, 4), ansi("Grüße aus Köln"));
  m.select(1);
  // Run synchronously, so the inbox holds the single loaded mail right after.
  m.run(mbx::kCmdLoadAndDelete);
  EXPECT_EQ(filesIn(inbox()).size(), 1u);
  EXPECT_EQ(closeAndWait(m), 0);
  // Only the loaded-and-deleted mail is gone, so closing the window committed the deletion.
  EXPECT_EQ(onServer(), (std::vector<std::string>{"01-gruesse"}));
}

// Closing also hangs up a dial-up connection marked by "hangup.inf" (the stand-in dial-up module
// records how it was started).
TEST_F(MailboxManagerE2E, ClosingWhileLoadingKeepsEveryMailOnTheServer) {
  seedMany(12, "big", 400000);
  writeAccount();
  fs::copy_file(ql::e2e::binDir() + "qlinet32_standin.exe", dir.path() + "QLINET32.EXE");
  ql::e2e::writeFile(dir.path() + "hangup.inf", "");
  ManagerWindow m = start(12);
  m.selectAll();
  m.post(mbx::kCmdLoadAndDelete);
  // Posted right behind the load command, so the close arrives while the 12 large mails are being
  // loaded; all 12 remaining on the server shows no deletion was committed.
  PostMessageA(m.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(main.waitFor(process, 60000), 0);
  EXPECT_EQ(onServer().size(), 12u);
  const std::string hangUp = "QLINET32\\QUILLO;" + dir.path() + ";;;;;;;;-1;;0;\\EC";
  std::string calls;
  waitUntil([&] { return !(calls = ql::e2e::readFile(dir.path() + "qlinet32_calls.txt")).empty(); }, 10000);
  ASSERT_GE(calls.size(), hangUp.size() + 2);
  EXPECT_EQ(calls.substr(calls.size() - hangUp.size() - 2), hangUp + "\r\n");
  // find equals rfind only if the start string occurs once in the whole record.
  EXPECT_EQ(calls.find("QLINET32\\QUILLO;"), calls.rfind("QLINET32\\QUILLO;")) << "started once";
}

TEST_F(MailboxManagerE2E, CancelDuringLoadingTakesBackTheDeletions) {
  seedMany(12, "big", 400000);
  writeAccount();
  ManagerWindow m = start(12);
  m.selectAll();
  m.post(mbx::kCmdLoadAndDelete);
  // A command posted while a load is running is expected to be ignored.
  m.post(mbx::kCmdLoadAndDelete);  // ignored while busy
  m.post(mbx::kCmdCancel);
  auto told = ql::e2e::answerMessageBox(GetProcessId(process), IDOK);
  ASSERT_TRUE(told);
  // Only the first 40 characters of the notice are compared.
  EXPECT_EQ(told->text.substr(0, 40), ansi("Durch das Abbrechen wurden bereits gelös"));
  EXPECT_TRUE(waitUntil([&] { return m.idle(); }));
  // After the cancel, no row may still carry a deletion mark.
  for (int r = 0; r < 12; ++r) EXPECT_EQ(m.text(r, 0).find(ansi("Gelöscht")), std::string::npos) << r;
  m.run(mbx::kCmdDisconnect);
  EXPECT_EQ(closeAndWait(m), 0);
  EXPECT_EQ(onServer().size(), 12u);
}

// Dovecot closes a POP3 connection after ten minutes without a command, the scripted server
// (tests/servers/misbehaving_pop3.py, "idle15") after 15 seconds. The manager's NOOP every 10
// seconds keeps its connection: a load after 25 idle seconds works on it, while a connection
// beside it that sent nothing was closed. The manager never reconnects on its own: a lost
// connection would end in an error box and an empty list.
TEST_F(MailboxManagerE2E, KeepAliveHoldsAnIdleConnection) {
  // The scripted server's port; without it this test is skipped.
  const std::string port = env("QL_MISBEHAVING_PORT");
  if (port.empty()) GTEST_SKIP() << "the scripted server is not running";
  const std::string text = "POPServer=127.0.0.1\r\nPOPPort=" + port + "\r\nLogin=idle15-manager\r\nPassword=x\r\nAccountDir=" +
                           dir.path() + "Work\\\r\n";
  ql::e2e::writeFile(dir.path() + "Accounts\\Work.pop", ql::scramble(text, ql::kDefaultScramblerKey));
  ManagerWindow m = start(12);
  ql::transport::PopConnection beside(60);
  ASSERT_TRUE(beside.connect("127.0.0.1", std::atoi(port.c_str()), 0)) << beside.errorText();
  ASSERT_TRUE(beside.client().login(false, "idle15-beside", "x")) << beside.errorText();

  // 25 seconds without any command is longer than the scripted server's 15-second limit.
  waitUntil([] { return false; }, 25000);  // nobody touches the window meanwhile

  long count = 0;
  // STAT on the idle side connection must fail, which shows the server really drops idle
  // connections.
  EXPECT_FALSE(beside.client().messageCount(count)) << "the server did not close the idle connection";
  m.select(0);
  m.post(mbx::kCmdLoad);
  EXPECT_TRUE(waitUntil([&] { return m.text(0, 0) == "Gelesen" && m.idle(); }));
  // The row count is still 12, so the list was not emptied as it would be after a lost connection.
  EXPECT_EQ(m.rows(), 12);
  EXPECT_EQ(filesIn(inbox()).size(), 1u);
  EXPECT_EQ(closeAndWait(m), 0);
}

// F1 anywhere in the window opens "quillo.hlp" of the program folder at the manager's topic;
// closing the window closes the help it opened.
TEST_F(MailboxManagerE2E, F1OpensTheHelpAtTheManagersTopic) {
  HelpViewer help;
  // A window of the WinHelp class in the test process receives the manager's help requests.
  ASSERT_TRUE(help.create("MS_WINHELP", "Hilfe"));
  seedMany(1, "h");
  writeAccount();
  ManagerWindow m = start(1);
  // Sent to the list view rather than the main window, so F1 must work from a child control too.
  PostMessageA(m.list, WM_KEYDOWN, VK_F1, 0);
  ASSERT_TRUE(waitUntil([&] { return !help.requests.empty(); }, 10000));
  EXPECT_EQ(help.requests[0].command, HELP_CONTEXT);
  EXPECT_EQ(help.requests[0].data, static_cast<LONG>(mbx::kHelpContext));
  EXPECT_EQ(help.requests[0].file, dir.path() + "quillo.hlp");
  PostMessageA(m.window, WM_CLOSE, 0, 0);
  // Closing the window sends a second request, HELP_QUIT.
  EXPECT_TRUE(waitUntil([&] { return help.requests.size() == 2; }, 10000));
  EXPECT_EQ(main.waitFor(process, 30000), 0);
  ASSERT_EQ(help.requests.size(), 2u);
  EXPECT_EQ(help.requests[1].command, HELP_QUIT);
}

TEST_F(MailboxManagerE2E, SaveAsWritesTheMailAsTheServerHasIt) {
  seed({{"01-gruesse", sample("01-gruesse")}, {"02-anhang", sample("02-anhang")}});
  writeAccount();
  ManagerWindow m = start(2);
  m.select(0);
  m.post(mbx::kCmdSaveAs);
  HWND dialog = ql::e2e::findWindowOf(GetProcessId(process), "Speichern unter");
  ASSERT_TRUE(dialog);
  // The file name box of the system's dialog (cmb13, or edt1 in the old style).
  HWND name = GetDlgItem(dialog, 0x47c);
  if (!name) name = GetDlgItem(dialog, 0x480);
  ASSERT_TRUE(name);
  char proposed[512] = {};
  SendMessageA(name, WM_GETTEXT, sizeof proposed, reinterpret_cast<LPARAM>(proposed));
  // The proposed name is subject, " - " and sender with its angle brackets dropped; only the first
  // 45 characters are compared.
  EXPECT_EQ(std::string(proposed).substr(0, 45), ansi("Grüße aus Köln - Jürgen Müller juergen@exampl"));
  const std::string target = dir.path() + "gespeichert.msg";
  SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(waitUntil([&] { return fs::exists(target) && m.idle(); }));
  std::string expected = sample("01-gruesse");
  std::string crlf;
  // An LF gets a CR only when none precedes it, so "a\nb\r\n" becomes "a\r\nb\r\n". The saved file
  // is expected to hold CRLF lines.
  for (char c : expected) {
    if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(ql::e2e::readFile(target), crlf);
  // Save as does not count as loading: the mail stays unread and the inbox empty.
  EXPECT_EQ(m.text(0, 0), "Ungelesen");  // not stored in the client
  EXPECT_TRUE(filesIn(inbox()).empty());
  EXPECT_EQ(closeAndWait(m), 0);
  EXPECT_EQ(onServer().size(), 2u);
}

TEST_F(MailboxManagerE2E, CancelDuringListingKeepsWhatIsKnown) {
  // 400 mails make the header listing last long enough for a cancel to catch it.
  seedMany(400, "l");
  writeAccount();
  ManagerWindow m = start(-1);
  // rfind at position 0 works as a starts-with test on the third status panel.
  ASSERT_TRUE(waitUntil([&] { return m.panel(2).rfind(" Lese Infos zu Mail", 0) == 0; }));
  m.post(mbx::kCmdCancel);
  ASSERT_TRUE(waitUntil([&] { return m.idle(); }));
  // All 400 rows exist because the list of sizes comes before the headers are read; the cancel
  // only stops the header reading.
  ASSERT_EQ(m.rows(), 400);
  EXPECT_EQ(m.panel(1), " 400 Mail(s)");
  // The last mail was not listed: its size is known, its sender not.
  EXPECT_NE(m.text(399, 2), "        ?");
  EXPECT_EQ(m.text(399, 3), "(Konnte nicht ermittelt werden)");
  // The connection goes on: the last mail loads.
  m.select(399);
  m.run(mbx::kCmdLoad);
  EXPECT_EQ(filesIn(inbox()).size(), 1u);
  EXPECT_EQ(closeAndWait(m), 0);
}

TEST_F(MailboxManagerE2E, CancelDuringDeletingTakesThemBackWithoutAsking) {
  seedMany(40, "d");
  writeAccount();
  // DontAsk=1 skips the confirmation, so the only box that appears is the notice after the cancel.
  ql::e2e::writeFile(dir.path() + "mboxmng.ini", "[Main]\r\nDontAsk=1\r\n");
  ManagerWindow m = start(40);
  m.selectAll();
  m.post(mbx::kCmdDelete);
  m.post(mbx::kCmdCancel);
  auto told = ql::e2e::answerMessageBox(GetProcessId(process), IDOK);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->text.substr(0, 40), ansi("Durch das Abbrechen wurden bereits gelös"));
  EXPECT_TRUE(waitUntil([&] { return m.idle(); }));
  // Every mail has lost its deletion mark and goes back to plain "Ungelesen".
  for (int r = 0; r < 40; ++r) EXPECT_EQ(m.text(r, 0), "Ungelesen") << r;
  m.run(mbx::kCmdDisconnect);
  EXPECT_EQ(closeAndWait(m), 0);
  EXPECT_EQ(onServer().size(), 40u);
  // The settings file keeps the switch.
  EXPECT_NE(ql::e2e::readFile(dir.path() + "mboxmng.ini").find("DontAsk=1\r\n"), std::string::npos);
}

TEST_F(MailboxManagerE2E, ScreenshotsOfWindowAndViewers) {
  ql::win::testing::drawCaptionsOf("qlchk32.exe");
  seed({{"01-gruesse", sample("01-gruesse")},
        {"02-anhang", sample("02-anhang")},
        {"03-html", sample("03-html")},
        {"04-hostile", "From: Jane <j@example.test>\r\nSubject: {\\b Klammern} und \\par Backslash\r\nX-Test: }}}\r\n\r\nText\r\n"}});
  writeAccount();
  ManagerWindow m = start(4);
  m.select(0);
  ql::win::testing::saveScreenshot("mailbox-list");

  m.select(3);
  m.post(mbx::kCmdShowHeader);
  HWND header = ql::e2e::findWindowOf(GetProcessId(process), "Header");
  ASSERT_TRUE(header);
  // Large enough for these headers; WM_GETTEXT stops at sizeof text.
  char text[4096] = {};
  SendMessageA(GetDlgItem(header, mbx::kIdViewerText), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  const std::string shown = text;
  EXPECT_NE(shown.find("Subject: {\\b Klammern} und \\par Backslash"), std::string::npos) << shown;
  EXPECT_NE(shown.find("X-Test: }}}"), std::string::npos) << "[" << shown << "]";
  ql::win::testing::saveScreenshot("mailbox-header");
  PostMessageA(header, WM_CLOSE, 0, 0);
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(header); }));

  m.select(0);
  // Opens the viewer for the first lines of mail 0, which holds the greeting checked below.
  m.post(mbx::kCmdLines20);
  HWND lines = ql::e2e::findWindowOf(GetProcessId(process), "Beginn der Mail");
  ASSERT_TRUE(lines);
  SendMessageA(GetDlgItem(lines, mbx::kIdViewerText), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  EXPECT_NE(std::string(text).find(ansi("viele Grüße aus Köln!")), std::string::npos) << text;
  ql::win::testing::saveScreenshot("mailbox-first-lines");
  PostMessageA(lines, WM_CLOSE, 0, 0);
  EXPECT_TRUE(waitUntil([&] { return !IsWindow(lines); }));

  // The account menu, opened by its key.
  SetForegroundWindow(m.window);
  // SC_KEYMENU with 'v' opens the menu whose access key is v. The pause gives it time to draw
  // before the screenshot.
  PostMessageA(m.window, WM_SYSCOMMAND, SC_KEYMENU, 'v');
  waitUntil([] { return false; }, 1500);
  ql::win::testing::saveScreenshot("mailbox-account-menu");
  // Cancel mode and Escape close the menu, so that the WM_CLOSE sent next is not held up by menu
  // mode.
  PostMessageA(m.window, WM_CANCELMODE, 0, 0);
  PostMessageA(m.window, WM_KEYDOWN, VK_ESCAPE, 0);
  waitUntil([] { return false; }, 500);
  EXPECT_EQ(closeAndWait(m), 0);
}

}  // namespace

namespace {

// Not a test (disabled): bench/mailbox/run starts it by name and reads the time it prints for
// listing the mails through the window, from the start of the program to the filled list.
TEST_F(MailboxManagerE2E, DISABLED_BenchListing) {
  // A missing, zero or negative QL_BENCH_MAILS gives 1000 mails.
  const int mails = std::atoi(env("QL_BENCH_MAILS").c_str()) > 0 ? std::atoi(env("QL_BENCH_MAILS").c_str()) : 1000;
  seedMany(mails, "b", 2000);
  writeAccount();
  // Timing starts before the module starts and ends when start() has seen the full list with the
  // manager idle.
  const auto begun = std::chrono::steady_clock::now();
  ManagerWindow m = start(mails);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count();
  ASSERT_EQ(m.rows(), mails);
  // The bench script reads this line from standard output, so its format must stay as it is.
  std::cout << "BENCH listed " << mails << " mails in " << ms << " ms" << std::endl;
  EXPECT_EQ(closeAndWait(m), 0);
}

}  // namespace
