// Memora as the user runs it from the program folder's "Plugins" folder, logged in through the
// stand-in main program, with the memshow stand-in as its pop-up. Time moves forward through
// the clock file Memora reads in place of the system clock, never by waiting.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "frame/link_win.h"
#include "reminder/appointment.h"
#include "tests/e2e/e2e_support_win.h"
#include "tests/standins/standin_main_win.h"
#include "win/message_window_win.h"
#include "win/testing/window_testing_win.h"

namespace {

namespace fs = std::filesystem;
using ql::e2e::readFile;
using ql::e2e::writeFile;

// Drives Memora.exe end to end from a temporary folder laid out as a program folder with a Plugins
// subfolder beside a user folder, where memshow.exe, quillo.exe and playsnd.exe are copies of
// helper programs that log what they receive. The fixture builds that layout, points
// QL_MEMORA_CLOCK_FILE at clock.txt so each test sets the time just by writing the file, starts
// Memora and finds its window by window property, and in teardown quits it and closes any pop-up
// that is left. Tests then compare the store file byte for byte, the records logged by memshow,
// list view cells and the ini Memora writes on exit. The three constants are the command ids the
// tests post as WM_COMMAND to open the new-appointment dialog, open the options dialog or quit.
constexpr int kCmdNew = 1001, kCmdOptions = 1005, kCmdQuit = 1007;

// A list view cell of another process, read through a buffer in that process.
std::string cellText(HWND list, int row, int column) {
  // LVM_GETITEMTEXTA takes pointers that must be valid in the list's own process, so an LVITEMA
  // followed by a 256-byte text buffer is allocated there. The item is written into it with
  // pszText aimed at that remote buffer, the message is sent, and the text is read back.
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  HANDLE p = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  // If the other process cannot be opened, the cell reads as "?" and no cell text is compared.
  if (!p) return "?";
  constexpr SIZE_T kText = 256;
  auto* remote = static_cast<char*>(VirtualAllocEx(p, nullptr, sizeof(LVITEMA) + kText, MEM_COMMIT, PAGE_READWRITE));
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = remote + sizeof(LVITEMA);
  item.cchTextMax = kText;
  WriteProcessMemory(p, remote, &item, sizeof item, nullptr);
  // The row goes in wParam; the column travels in the remote item's iSubItem.
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote));
  char text[kText] = {};
  // Only kText - 1 bytes are read, so the local buffer's last byte stays zero and the returned
  // string is terminated even when the cell fills the buffer.
  ReadProcessMemory(p, remote + sizeof(LVITEMA), text, kText - 1, nullptr);
  VirtualFreeEx(p, remote, 0, MEM_RELEASE);
  CloseHandle(p);
  return text;
}

// The records memshow's stand-in received, each exactly as its bytes came.
std::vector<std::string> receivedRecords(const std::string& log) {
  std::vector<std::string> out;
  // The log is a run of entries, each 8 hex digits giving a length followed by that many bytes.
  // For example "00000003abc" yields "abc" and moves `at` forward by 11. A tail shorter than 8
  // characters is ignored, and stoul throws if the prefix is not hex.
  for (std::size_t at = 0; at + 8 <= log.size();) {
    const std::size_t n = std::stoul(log.substr(at, 8), nullptr, 16);
    out.push_back(log.substr(at + 8, n));
    at += 8 + n;
  }
  return out;
}

// Each test gets a fresh temporary folder and a StandinMain object whose userDirAnswer is set to
// the user folder. start() fills process and window, quit() clears them, and TearDown only waits
// for a process that is still set.
class Memora : public ::testing::Test {
 protected:
  ql::standin::StandinMain main;
  ql::e2e::TempDir dir;
  HANDLE process = nullptr;
  HWND window = nullptr;

  std::string progDir() const { return dir.path() + "Quillo Programme\\"; }
  std::string plugins() const { return progDir() + "Plugins\\"; }
  std::string userDir() const { return dir.path() + "Anna Benutzer\\"; }
  // The store lives in the user folder's Extras subfolder, which SetUp creates so Memora can write
  // there.
  std::string store() const { return userDir() + "Extras\\memora.ddt"; }
  std::string clockFile() const { return dir.path() + "clock.txt"; }

  void SetUp() override {
    fs::create_directories(plugins());
    fs::create_directories(userDir() + "Extras");
    // Memora is run from the Plugins copy, and memshow.exe is placed beside it because that is the
    // path the test expects in memshow's logged command line.
    ASSERT_TRUE(CopyFileA((ql::e2e::binDir() + "Memora.exe").c_str(), (plugins() + "Memora.exe").c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileA((ql::e2e::binDir() + "memshow_standin.exe").c_str(), (plugins() + "memshow.exe").c_str(), FALSE));
    // quillo.exe and playsnd.exe are copies of the same program; the sound test later reads
    // playsnd.started from the program folder.
    for (const char* as : {"quillo.exe", "playsnd.exe"})
      ASSERT_TRUE(CopyFileA((ql::e2e::binDir() + "started_standin.exe").c_str(), (progDir() + as).c_str(), FALSE));
    writeFile(userDir() + "user.ini", "[User]\r\nMsgBoxTimeout=0\r\n");
    main.userDirAnswer = userDir();
    // Set in the test's own environment, so each Memora started afterwards inherits it and reads
    // its time from clockFile().
    SetEnvironmentVariableA("QL_MEMORA_CLOCK_FILE", clockFile().c_str());
  }

  void TearDown() override {
    if (process) {
      // A quit command is posted only while the window still exists. A waitFor result of -1 means
      // Memora had not ended within 15 s.
      if (window && IsWindow(window)) PostMessageA(window, WM_COMMAND, kCmdQuit, 0);
      if (main.waitFor(process, 15000) == -1) ADD_FAILURE() << "Memora did not end";
      CloseHandle(process);
    }
    // A leftover memshow pop-up is found by its window property and closed, and the test pumps
    // until it is gone so the next test cannot find it.
    if (HWND show = ql::frame::findWindowByProperty("quillo_wndprop_memora_show")) PostMessageA(show, WM_CLOSE, 0, 0);
    ql::win::pumpUntil([] { return !ql::frame::findWindowByProperty("quillo_wndprop_memora_show"); }, 10000);
    // The variable is cleared so programs started later in this process do not inherit the clock
    // file.
    SetEnvironmentVariableA("QL_MEMORA_CLOCK_FILE", nullptr);
  }

  void setClock(const std::string& t) { ASSERT_TRUE(writeFile(clockFile(), t)); }

  void start(const std::string& args = "/open") {
    process = ql::standin::startProgramRetrying(plugins() + "Memora.exe", args);
    ASSERT_TRUE(process);
    // The assignment inside the predicate stores the window once its property appears; messages
    // are pumped while polling for up to 15 s.
    ql::win::pumpUntil([&] { return (window = ql::frame::findWindowByProperty("quillo_wndprop_memora")) != nullptr; },
                       15000);
    ASSERT_TRUE(window);
  }
  void quit() {
    PostMessageA(window, WM_COMMAND, kCmdQuit, 0);
    // A clean quit must end with exit code 0.
    EXPECT_EQ(main.waitFor(process, 15000), 0);
    CloseHandle(process);
    process = nullptr;
  }
  HWND list() const { return FindWindowExA(window, nullptr, "SysListView32", nullptr); }
  int rows() const { return static_cast<int>(SendMessageA(list(), LVM_GETITEMCOUNT, 0, 0)); }
  std::vector<std::string> records() const { return receivedRecords(readFile(plugins() + "memshow.records")); }
  bool waitForRecords(std::size_t n) {
    // Waits for at least n records, so a record that arrives too often is caught separately by an
    // exact size check.
    return ql::win::pumpUntil([&] { return records().size() >= n; }, 20000);
  }
  bool waitForStore(const std::string& bytes) {
    // The store is written asynchronously, so the test polls until the file holds exactly these
    // bytes.
    return ql::win::pumpUntil([&] { return readFile(store()) == bytes; }, 10000);
  }
};

TEST_F(Memora, DueAppointmentsGoToMemshowAndTheStoreMovesOn) {
  // 26 characters of title: the record and its NUL, less 20, is 32 bytes long
  const std::string past =
      "1\x02"
      "1\x02"
      "Vorbei, schon lange her!!!\x02\x02"
      "20261214090000\x02\x02"
      "0\x02\x02";
  const std::string soon =
      "1\x02"
      "1\x02"
      "Gleich\x02\x02"
      "20261214100100\x02\x02"
      "0\x02\x02";
  const std::string rule =
      "2\x03"
      "1\x03"
      "3\x03"
      "080000\x03";
  const std::string daily =
      "1\x02"
      "2\x02"
      "T\xe4glich\x02\x02"
      "20261214080000\x02" +
      rule +
      "\x02"
      "0\x02"
      "Gie\xdf"
      "en\x04"
      "0\x04\x04\x02";
  const std::string silent =
      "0\x02"
      "1\x02"
      "Stumm\x02\x02"
      "20261214070000\x02\x02"
      "0\x02\x02";
  // Each record is followed by \x01, and the order in the file is past, silent, soon, daily.
  writeFile(store(), past + "\x01" + silent + "\x01" + soon + "\x01" + daily + "\x01");
  writeFile(userDir() + "memora.ini", "[Main]\r\nAskBeforeXClose=0\r\n[Show]\r\nSound=2;\r\n");
  // 10:00:30 on 14 December 2026, in the same yyyymmddhhmmss form used by the records.
  setClock("20261214100030");
  start();

  // the due check at the start: the two active ones that are due, in the file's order
  ASSERT_TRUE(waitForRecords(2));
  // memshow's command line is "MEMSHOW;", then the Memora window handle in decimal, then the
  // program folder, user folder and store path, each ended by ';'.
  const std::string exe = plugins() + "memshow.exe";
  char hwndText[32];
  wsprintfA(hwndText, "%lu", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)));
  EXPECT_EQ(readFile(plugins() + "memshow.cmdline"),
            exe + " MEMSHOW;" + hwndText + ";" + progDir() + ";" + userDir() + ";" + store() + ";");
  EXPECT_EQ(records()[0], past + std::string("\0\0", 2));  // the second NUL of the 32-byte rule
  EXPECT_EQ(records()[1], daily + std::string("\0", 1));
  // Compared with daily, the empty field after the title now holds the clock time 20261214100030,
  // and the date has moved from 20261214080000 to 20261215080000, the same hour one day later.
  const std::string dailyMoved =
      "1\x02"
      "2\x02"
      "T\xe4glich\x02"
      "20261214100030\x02"
      "20261215080000\x02" +
      rule +
      "\x02"
      "0\x02"
      "Gie\xdf"
      "en\x04"
      "0\x04\x04\x02";
  // After the start check only soon and the moved daily are left; past and silent are both
  // removed, although only past reached memshow.
  EXPECT_TRUE(waitForStore(soon + "\x01" + dailyMoved + "\x01")) << readFile(store());
  // Only the presence of "extra" in the logged start of playsnd is checked, with Sound=2; set in
  // memora.ini.
  EXPECT_TRUE(ql::win::pumpUntil(
      [&] { return readFile(progDir() + "playsnd.started").find("extra") != std::string::npos; }, 10000));

  // the next minute: the second one falls due; memshow hands a reminder back
  writeFile(plugins() + "memshow.handback",
            "1\x02"
            "3\x02"
            "Nochmal\x02\x02"
            "20261214103000\x02\x02"
            "0\x02\x02");
  // 10:01:05 passes soon's 10:01:00, so the next check sends it.
  setClock("20261214100105");
  ASSERT_TRUE(waitForRecords(3));
  EXPECT_EQ(records()[2], soon + std::string("\0", 1));
  const std::string reminder =
      "1\x02"
      "3\x02"
      "Nochmal\x02\x02"
      "20261214103000\x02\x02"
      "0\x02\x02";
  // soon leaves the store, and the handed-back reminder is appended after the moved daily.
  EXPECT_TRUE(waitForStore(dailyMoved + "\x01" + reminder + "\x01")) << readFile(store());
  ASSERT_TRUE(ql::win::pumpUntil([&] { return rows() == 2; }, 5000));
  // A set is compared so row order does not matter; the second kind text ends in a space.
  std::set<std::string> kinds{cellText(list(), 0, 1), cellText(list(), 1, 1)};
  EXPECT_EQ(kinds, (std::set<std::string>{"Regelm\xe4\xdfig", "Erinnerung "}));
  EXPECT_EQ(records().size(), 3u);  // nothing went twice
  // Memora writes memora.ini on quit. The search below checks the exact order of the keys, the
  // blank line between sections, and that Sound=2; kept the value the test wrote.
  quit();
  const std::string ini = readFile(userDir() + "memora.ini");
  EXPECT_NE(ini.find("[Main]\r\nWindowPos="), std::string::npos) << ini;
  EXPECT_NE(ini.find("\r\nColumnWidth=64,96,176,260,\r\nShowTrayIcon=1\r\nHideOnStart=0\r\nDateShowFormat=1\r\n"
                     "DefaultTime=0800\r\nAskBeforeXClose=0\r\n\r\n[Show]\r\nOnTop=1\r\nRSWindowPos=\r\nSound=2;\r\n"),
            std::string::npos)
      << ini;
}

TEST_F(Memora, AMemshowThatNeverReportsIsGivenUpAndTheAppointmentStaysDue) {
  const std::string due =
      "1\x02"
      "1\x02"
      "Wartet\x02\x02"
      "20261214090000\x02\x02"
      "0\x02\x02\x01";
  writeFile(store(), due);
  writeFile(userDir() + "memora.ini", "[Main]\r\nAskBeforeXClose=0\r\n");
  // The presence of memshow.silent makes the memshow copy never report back.
  writeFile(plugins() + "memshow.silent", "");
  setClock("20261214100030");
  start("/hide");
  // Waits up to 60 s for Memora's message box and answers it with OK.
  auto box = ql::e2e::answerMessageBox(GetProcessId(process), IDOK, 60000);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "Memora");
  EXPECT_EQ(box->text,
            "Fehler beim Ausf\xfchren des Termins.\r\n(memshow hat sich nicht gemeldet, " + plugins() + "memshow.exe)");
  EXPECT_TRUE(records().empty());
  // The appointment was not removed, so it is still due the next time.
  EXPECT_EQ(readFile(store()), due);
}

TEST_F(Memora, TheDialogRefusesDay32AndStoresAMonthlyAppointmentForThe31st) {
  writeFile(userDir() + "memora.ini", "[Main]\r\nAskBeforeXClose=0\r\n");
  setClock("20261214100030");
  start();
  PostMessageA(window, WM_COMMAND, kCmdNew, 0);
  HWND add = ql::e2e::findWindowOf(GetProcessId(process), "Neuer Termin");
  ASSERT_TRUE(add);
  constexpr int kTitle = 100, kEvery = 106, kEveryN = 107, kUnit = 108;
  // The control ids are local to this dialog; the list shows the values as entered.
  SetWindowTextA(GetDlgItem(add, kTitle), "Miete");
  SendMessageA(GetDlgItem(add, kEvery), BM_CLICK, 0, 0);
  SendMessageA(GetDlgItem(add, kUnit), CB_SETCURSEL, 4, 0);  // "im Monat"
  // CB_SETCURSEL does not send CBN_SELCHANGE, so the test sends it itself so that the dialog
  // reacts to the new unit.
  SendMessageA(add, WM_COMMAND, MAKEWPARAM(kUnit, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(add, kUnit)));
  SetWindowTextA(GetDlgItem(add, kEveryN), "32");
  ql::win::testing::pressButton(add, IDOK);
  auto box = ql::e2e::answerMessageBox(GetProcessId(process));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Fehlende oder falsche Angaben.");
  // A refused entry leaves the dialog open, so the same dialog can be corrected and confirmed
  // again.
  ASSERT_TRUE(IsWindow(add));
  SetWindowTextA(GetDlgItem(add, kEveryN), "31");
  ql::win::testing::pressButton(add, IDOK);
  // from 14 December the 31st of the next month, at the default time
  EXPECT_TRUE(
      waitForStore("1\x02"
                   "2\x02"
                   "Miete\x02\x02"
                   "20270131080000\x02"
                   "2\x03"
                   "31\x03"
                   "5\x03"
                   "080000\x03\x02"
                   "0\x02"
                   "\x04"
                   "0\x04\x04\x02\x01"))
      << readFile(store());
  ASSERT_TRUE(ql::win::pumpUntil([&] { return rows() == 1; }, 5000));
  // Column 2 shows the stored 20270131080000 as a German weekday and date with the time.
  EXPECT_EQ(cellText(list(), 0, 2), "So, 31. Jan. 2027 - 08:00");
  EXPECT_EQ(cellText(list(), 0, 3), "Miete");
}

TEST_F(Memora, ASecondStartBringsTheFirstForwardAndEnds) {
  writeFile(userDir() + "memora.ini", "[Main]\r\nAskBeforeXClose=0\r\n");
  setClock("20261214100030");
  start("/hide");
  // Started with /hide, so the window exists but is not shown.
  EXPECT_FALSE(IsWindowVisible(window));
  HANDLE second = ql::standin::startProgramRetrying(plugins() + "Memora.exe", "");
  ASSERT_TRUE(second);
  // The second instance, started with no arguments, must end by itself with exit code 0.
  EXPECT_EQ(main.waitFor(second, 15000), 0);
  CloseHandle(second);
  EXPECT_TRUE(ql::win::pumpUntil([&] { return IsWindowVisible(window) != FALSE; }, 10000));
}

TEST_F(Memora, AutocloseEndsWhenNothingIsDueBeforeTomorrow) {
  // The only appointment is two days after the clock's date.
  writeFile(store(),
            "1\x02"
            "1\x02"
            "Sp\xe4ter\x02\x02"
            "20261216080000\x02\x02"
            "0\x02\x02\x01");
  setClock("20261214100030");
  // Started without the fixture's start(), so process stays null and TearDown has nothing to quit.
  HANDLE p = ql::standin::startProgramRetrying(plugins() + "Memora.exe", "/AutoClose");
  ASSERT_TRUE(p);
  EXPECT_EQ(main.waitFor(p, 15000), 0);
  CloseHandle(p);
  // Nothing was due, so memshow was never started.
  EXPECT_TRUE(records().empty());
}

TEST_F(Memora, KilledDuringStoreWritesAlwaysLeavesEveryAppointment) {
  // a store of some megabytes, so that each write takes a while, written again for every record
  // handed back while the test kills Memora at a random moment
  std::string bytes;
  std::set<std::string> titles;
  // 4000 titles of about 1512 characters, each about 1538 bytes with its separators, give a store
  // of roughly 6 MB.
  for (int i = 0; i < 4000; ++i) {
    const std::string title = "Termin " + std::to_string(i) + " " + std::string(1500, 'x');
    titles.insert(title);
    bytes +=
        "1\x02"
        "1\x02" +
        title +
        "\x02\x02"
        "20301231080000\x02\x02"
        "0\x02\x02\x01";
  }
  writeFile(store(), bytes);
  writeFile(userDir() + "memora.ini", "[Main]\r\nAskBeforeXClose=0\r\n");
  setClock("20261214100030");
  // Seeded from random_device, so the kill moments differ on each run.
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 8; ++round) {
    start("/hide");
    ASSERT_TRUE(ql::win::pumpUntil([&] { return IsWindow(window) && rows() >= 4000; }, 30000));
    // a record every 150 ms: each one's write starts 100 ms after it came
    const DWORD killAfter = 300 + random() % 1500, begin = GetTickCount();
    for (int i = 0; GetTickCount() - begin < killAfter; ++i) {
      const std::string r =
          "1\x02"
          "3\x02"
          "Zur\xfc"
          "ck " +
          std::to_string(round) + "." + std::to_string(i) +
          "\x02\x02"
          "20301231090000\x02\x02"
          "0\x02\x02" +
          std::string(1, '\0');
      COPYDATASTRUCT cd{};
      cd.dwData = 202;
      cd.cbData = static_cast<DWORD>(r.size());
      cd.lpData = const_cast<char*>(r.data());
      // Records go in as WM_COPYDATA with a 5 s timeout, so a Memora that is busy writing cannot
      // block the test forever.
      SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd), SMTO_NORMAL, 5000, nullptr);
      // The wait is 150 ms, or whatever is left before the kill when that is less.
      ql::win::pumpFor([] { return false; }, std::min<DWORD>(150, killAfter - (GetTickCount() - begin)));
    }
    // A hard kill, so a write in progress gets no chance to finish.
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    process = nullptr;
    // Both are cleared so that TearDown and the next start() do not touch the dead process.
    window = nullptr;
    const ql::reminder::ParsedStore s = ql::reminder::parseStore(readFile(store()));
    // No record may be rejected, and all 4000 original titles must survive. Handed-back records
    // may or may not be present, so they are not checked.
    EXPECT_EQ(s.rejected, 0u) << "round " << round;
    std::set<std::string> left;
    for (const auto& a : s.appointments) left.insert(a.title);
    for (const auto& t : titles) ASSERT_TRUE(left.count(t)) << "round " << round << ": lost " << t.substr(0, 12);
  }
}

TEST_F(Memora, ScreenshotsOfWindowAppointmentDialogAndOptions) {
  writeFile(store(), std::string("1\x02"
                                 "1\x02"
                                 "Zahnarzt Dr. M\xfcller\x02\x02"
                                 "20261215083000\x02\x02"
                                 "0\x02\x02\x01") +
                         "1\x02"
                         "2\x02"
                         "Blumen gie\xdf"
                         "en\x02\x02"
                         "20261216080000\x02"
                         "2\x03"
                         "2\x03"
                         "3\x03"
                         "080000\x03\x02"
                         "0\x02\x02\x01" +
                         "0\x02"
                         "1\x02"
                         "Steuererkl\xe4rung abgeben\x02\x02"
                         "20270531120000\x02\x02"
                         "0\x02\x02\x01" +
                         "1\x02"
                         "3\x02"
                         "R\xfc"
                         "ckruf Anna\x02\x02"
                         "20261214113000\x02\x02"
                         "0\x02\x02\x01");
  // A fixed WindowPos keeps the screenshots the same size from run to run.
  writeFile(userDir() + "memora.ini", "[Main]\r\nAskBeforeXClose=0\r\nWindowPos=0,40,40,680,400\r\n");
  setClock("20261214100030");
  ql::win::testing::drawCaptionsOf("Memora.exe");
  start();
  ASSERT_TRUE(ql::win::pumpUntil([&] { return rows() == 4; }, 5000));
  // The predicate is never true, so this is a 500 ms wait that keeps messages flowing.
  ql::win::pumpUntil([] { return false; }, 500);  // let it paint
  EXPECT_TRUE(ql::win::testing::saveScreenshot("memora_main"));

  PostMessageA(window, WM_COMMAND, kCmdNew, 0);
  HWND add = ql::e2e::findWindowOf(GetProcessId(process), "Neuer Termin");
  ASSERT_TRUE(add);
  ql::win::pumpUntil([] { return false; }, 500);
  EXPECT_TRUE(ql::win::testing::saveScreenshot("memora_new_appointment"));
  // the date chooser opens on today at the default time; its caption shows the date
  ql::win::testing::pressButton(add, 103);
  HWND date = ql::e2e::findWindowOf(GetProcessId(process), "Mo, 14. Dez. 2026 - 08:00");
  ASSERT_TRUE(date);
  ql::win::pumpUntil([] { return false; }, 500);
  EXPECT_TRUE(ql::win::testing::saveScreenshot("memora_choose_date"));
  // Each dialog is cancelled and awaited before the next, so no window of one screenshot is left
  // in another.
  ql::win::testing::pressButton(date, IDCANCEL);
  ASSERT_TRUE(ql::win::pumpUntil([&] { return !IsWindow(date); }, 5000));
  ql::win::testing::pressButton(add, IDCANCEL);
  ASSERT_TRUE(ql::win::pumpUntil([&] { return !IsWindow(add); }, 5000));

  PostMessageA(window, WM_COMMAND, kCmdOptions, 0);
  HWND options = ql::e2e::findWindowOf(GetProcessId(process), "Optionen");
  ASSERT_TRUE(options);
  ql::win::pumpUntil([] { return false; }, 500);
  EXPECT_TRUE(ql::win::testing::saveScreenshot("memora_options"));
  ql::win::testing::pressButton(options, IDCANCEL);
  ASSERT_TRUE(ql::win::pumpUntil([&] { return !IsWindow(options); }, 5000));
}

}  // namespace
