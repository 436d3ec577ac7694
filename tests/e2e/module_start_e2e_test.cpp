// The module programs started as the main program starts them, with the stand-in recording.
#include <gtest/gtest.h>

#include "base/ansi.h"
#include "frame/codes.h"
#include "frame/link_win.h"
#include "tests/e2e/e2e_support_win.h"
#include "tests/standins/standin_main_win.h"
#include "win/message_window_win.h"
#include "win/process_win.h"

namespace {

using ql::e2e::answerMessageBox;
using ql::standin::Record;

// Starts the module programs qlchk32.exe, qlsnd32.exe and pingla32.exe the way the main program
// does: a prefix naming the module, and usually a parameter file whose path startModule reports
// and which the module must delete. StandinMain provides a main window that records every
// notification it receives as a Record with target, message name, code, kind and text, plus the
// window properties the module had at that moment. Tests compare the order of these records
// through plain(), and read exit codes, log files and message boxes answered from the test. The
// two constants are the command-line prefixes for the receive and send modules.
constexpr const char* kChkPrefix = "QLCHK32\\QUILLO;";
constexpr const char* kSndPrefix = "QLSND32\\QUILLO;";

// "main Quillo_Check -23000 N 0" without the property list, for comparing sequences.
std::vector<std::string> plain(const std::vector<Record>& records) {
  std::vector<std::string> out;
  // The record is taken by value, so clearing moduleProps leaves main's own records untouched.
  for (auto r : records) {
    r.moduleProps.clear();
    out.push_back(r.line());
  }
  return out;
}

class ModuleStart : public ::testing::Test {
 protected:
  ql::standin::StandinMain main;
  ql::e2e::TempDir dir;

  static std::string exe(const char* name) { return ql::e2e::binDir() + name; }
  // All three folders point at the same temporary folder.
  std::string dirs() const { return "ProgDir=" + dir.path() + ";UserDir=" + dir.path() + ";TempDir=" + dir.path() + ";"; }
  // The main window's handle in decimal, so the module knows where to send its notifications.
  std::string actHwnd() const { return "ActHwnd=" + std::to_string(reinterpret_cast<std::uintptr_t>(main.hwnd())) + ";"; }

  // Starts a module as the main program does and waits for its end.
  int runModule(const char* program, const char* prefix, const std::string& params, std::string* paramFile = nullptr) {
    // Returns the module's exit code. When paramFile is given, it receives the path of the
    // parameter file that was written.
    return main.waitFor(main.startModule(exe(program), prefix, params, dir.path(), paramFile));
  }
};

TEST_F(ModuleStart, ReceiveRunMarksItsWindowAndReleasesTheMainProgram) {
  std::string paramFile;
  const std::string log = dir.file("check.log");
  EXPECT_EQ(runModule("qlchk32.exe", kChkPrefix, "Check=Work;" + dirs() + actHwnd() + "LogFile=" + log + ";", &paramFile), 0);
  // No account file: the account is skipped with a message and nothing is worked through.
  EXPECT_NE(ql::e2e::readFile(log).find(" - Fehler beim Einlesen der Daten f\xFCr Account 'Work'."), std::string::npos);

  EXPECT_EQ(plain(main.records()), (std::vector<std::string>{
                                       "main Quillo_Check -23000 N 0",
                                       "main Quillo_Check -23011 N 0",
                                       "broadcast Quillo_Api -19004 N 0",
                                   }));
  const auto& records = main.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].moduleProps, "check,checking,broadcast");  // while it runs
  // 65536 - 23011 = 42525 = 0xA61D, the negative code in a 16-bit word.
  EXPECT_EQ(records[1].rawWParam & 0xFFFF, 0xA61Du);                // -23011 as the receiver sees it
  // The properties are removed before the broadcast is sent.
  EXPECT_EQ(records[2].moduleProps, "");                            // gone before the broadcast
  EXPECT_FALSE(ql::win::fileExists(paramFile));
}

TEST_F(ModuleStart, ReceiveRunWithoutAccountsSaysSoInItsLog) {
  const std::string log = dir.file("check.log");
  EXPECT_EQ(runModule("qlchk32.exe", kChkPrefix, "Check=;" + dirs() + actHwnd() + "LogFile=" + log + ";Silent=1;"), 0);
  // The run ends before it starts: no -23000.
  EXPECT_EQ(plain(main.records()), (std::vector<std::string>{
                                       "main Quillo_Check -23011 N 0",
                                       "broadcast Quillo_Api -19004 N 0",
                                   }));
  // The run's log line ends with " - OK\r\n" even though the run is refused.
  auto text = ql::e2e::readFile(log);
  EXPECT_NE(text.find(" - Interner Fehler: Keine Accounts angegeben. - OK\r\n"), std::string::npos) << text;
}

TEST_F(ModuleStart, FailedReceiveStartsAreLoggedAndReleaseTheMainProgram) {
  struct Case { std::string params; std::string logged; };
  const std::string missingDir = dir.path() + "fehlt";
  const Case cases[] = {
      {"Check=Work;ProgDir=;UserDir=" + dir.path() + ";TempDir=" + dir.path() + ";",
       " - Fehler beim Programmstart (Ungültige Aufruf-Parameter) - OK\r\n"},
      {"Check=Work;UserDir=" + dir.path() + ";TempDir=" + dir.path() + ";ProgDir=" + missingDir + ";",
       " - Fehler beim Programmstart (Fehler beim Wechsel ins Programmverzeichnis (" + missingDir + ")) - OK\r\n"},
  };
  for (const auto& c : cases) {
    // A StandinMain of its own for each case, so the records of one case do not mix with the
    // other.
    ql::standin::StandinMain standin;
    const std::string log = dir.file("start.log");
    // Deleted first, so the search below cannot match text left by the previous case.
    DeleteFileA(log.c_str());
    std::string paramFile;
    auto params = c.params + "ActHwnd=" + std::to_string(reinterpret_cast<std::uintptr_t>(standin.hwnd())) + ";LogFile=" + log + ";";
    int rc = standin.waitFor(standin.startModule(exe("qlchk32.exe"), kChkPrefix, params, dir.path(), &paramFile));
    // A failed start ends with exit code 1 but still releases the main program with -23011 and the
    // broadcast.
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(plain(standin.records()), (std::vector<std::string>{
                                            "main Quillo_Check -23011 N 0",
                                            "broadcast Quillo_Api -19004 N 0",
                                        }))
        << c.params;
    // The expected text is written in UTF-8 here, while the log is ANSI, so it is converted before
    // searching.
    EXPECT_NE(ql::e2e::readFile(log).find(ql::utf8ToAnsi(c.logged)), std::string::npos) << ql::e2e::readFile(log);
    EXPECT_FALSE(ql::win::fileExists(paramFile));
  }
}

TEST_F(ModuleStart, MissingParameterFileIsShownAndReleasesTheMainProgram) {
  const std::string missing = dir.file("weg.tmp");
  // Started directly with a prefix naming a file that was never written.
  HANDLE process = ql::standin::startProgramRetrying(exe("qlchk32.exe"), std::string(kChkPrefix) + missing + "\\EC");
  auto box = answerMessageBox(GetProcessId(process));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "Quillo");
  EXPECT_EQ(box->text, "Fehler beim Programmstart\r\n(Interner Fehler: ShellFile '" + missing + "' nicht gefunden.)");
  EXPECT_EQ(main.waitFor(process), 1);
  // Only the broadcast is sent: there is no main window from ActHwnd to release.
  EXPECT_EQ(plain(main.records()), (std::vector<std::string>{"broadcast Quillo_Api -19004 N 0"}));
}

TEST_F(ModuleStart, SendModuleStartsAndEndsWithItsSummary) {
  std::string paramFile;
  // Unattended: the empty queue is only logged.
  CreateDirectoryA(dir.file("send").c_str(), nullptr);
  const std::string log = dir.file("send.log");
  // SendDir is an empty folder that exists, so the module finds nothing to send.
  const std::string params = dirs() + "SendDir=" + dir.path() + "send;" + actHwnd() + "LogFile=" + log + ";";
  EXPECT_EQ(runModule("qlsnd32.exe", kSndPrefix, params, &paramFile), 0);
  EXPECT_NE(ql::e2e::readFile(log).find("Keine Mails zum Versenden gefunden."), std::string::npos) << ql::e2e::readFile(log);
  EXPECT_EQ(plain(main.records()), (std::vector<std::string>{
                                       "main Quillo_Send -22002 N 0",
                                       "main Quillo_Send -22009 T 5 0\\r\\n,",
                                       "broadcast Quillo_Api -19003 N 0",
                                   }));
  // The module carries these properties while it runs.
  EXPECT_EQ(main.records()[0].moduleProps, "send,broadcast");
  EXPECT_FALSE(ql::win::fileExists(paramFile));
}

// Restarted before the module came up: the module was told the old window, but its end summary
// goes to the main window there is now.
TEST_F(ModuleStart, SendModuleReleasesARestartedMainProgram) {
  CreateDirectoryA(dir.file("send").c_str(), nullptr);
  const std::string log = dir.file("send.log");
  // ActHwnd is built before replaceMain, so the module is given the old window's handle.
  const std::string params = dirs() + "SendDir=" + dir.path() + "send;" + actHwnd() + "LogFile=" + log + ";";
  main.replaceMain();
  EXPECT_EQ(runModule("qlsnd32.exe", kSndPrefix, params), 0);
  EXPECT_EQ(plain(main.records()), (std::vector<std::string>{
                                       "main Quillo_Send -22002 N 0",
                                       "main2 Quillo_Send -22009 T 5 0\\r\\n,",
                                       "broadcast Quillo_Api -19003 N 0",
                                   }));
}

TEST_F(ModuleStart, FailedSendStartsAreShown) {
  // Cases with writeFile true go through startModule, which writes a parameter file holding only
  // dirs(); the others pass args straight on the command line.
  struct Case { std::string args; bool writeFile; std::string text; };
  const Case cases[] = {
      {"QLSND32\\QUILLO;x", false, "Ungültige Aufruf-Parameter"},
      {std::string(kSndPrefix) + dir.file("weg.tmp") + "\\EC", false,
       "Interner Fehler: ShellFile '" + dir.file("weg.tmp") + "' nicht gefunden."},
      {"", true, "Ungültige Aufruf-Parameter"},  // no SendDir
  };
  for (const auto& c : cases) {
    ql::standin::StandinMain standin;
    std::string paramFile;
    HANDLE process = c.writeFile ? standin.startModule(exe("qlsnd32.exe"), kSndPrefix, dirs(), dir.path(), &paramFile)
                                 : ql::standin::startProgramRetrying(exe("qlsnd32.exe"), c.args);
    auto box = answerMessageBox(GetProcessId(process));
    ASSERT_TRUE(box) << c.args;
    EXPECT_EQ(box->title, "Quillo - Senden");
    EXPECT_EQ(box->text, ql::utf8ToAnsi("Fehler beim Programmstart.\r\n(" + c.text + ")"));
    EXPECT_EQ(standin.waitFor(process), 1);
    // A failed send start sends only its broadcast, not the -22002 start or the summary.
    EXPECT_EQ(plain(standin.records()), (std::vector<std::string>{"broadcast Quillo_Api -19003 N 0"}));
    if (c.writeFile) {
      EXPECT_FALSE(ql::win::fileExists(paramFile));
    }
  }
}

TEST_F(ModuleStart, StandAloneStartAsksTheMainProgramForTheUser) {
  // The main program's answer to the request for the user folder carries the folder and a name
  // after ';'.
  main.userDirAnswer = dir.path() + ";Anna";
  // "\ec" in lower case is no shell start: the mailbox manager opens on its own
  HANDLE process = ql::standin::startProgramRetrying(exe("qlchk32.exe"), std::string(kChkPrefix) + dir.file("p.tmp") + "\\ec");
  HWND manager = ql::e2e::findModuleWindowOf(GetProcessId(process), "Quillo Mailbox-Manager");  // its boxes carry the same caption
  ASSERT_TRUE(manager);
  // A manager opened this way carries the check property but not the checking property.
  EXPECT_TRUE(ql::frame::hasProperty(manager, ql::frame::prop::kCheck));
  EXPECT_FALSE(ql::frame::hasProperty(manager, ql::frame::prop::kChecking));
  PostMessageA(manager, WM_CLOSE, 0, 0);
  EXPECT_EQ(main.waitFor(process), 0);
  EXPECT_EQ(plain(main.records()), (std::vector<std::string>{
                                       "main Quillo_Api -19000 N 0",
                                       "broadcast Quillo_Api -19004 N 0",
                                   }));
}

TEST_F(ModuleStart, PluginStartOpensTheMailboxManager) {
  // The plug-in prefix takes three folders and a last field directly on the command line, with no
  // parameter file.
  HANDLE process = main.startModule(exe("qlchk32.exe"), "QLCHK32\\QUILLO\\PLUGIN;",
                                    dir.path() + ";" + dir.path() + ";" + dir.path() + ";1", dir.path());
  HWND manager = ql::e2e::findModuleWindowOf(GetProcessId(process), "Quillo Mailbox-Manager");  // its boxes carry the same caption
  ASSERT_TRUE(manager);
  PostMessageA(manager, WM_CLOSE, 0, 0);
  EXPECT_EQ(main.waitFor(process), 0);
  EXPECT_TRUE(main.recordsOf(ql::frame::kGetUser).empty());  // the plug-in start names the user folder
}

TEST_F(ModuleStart, MessagesCloseAfterTheUsersTimeOut) {
  // nobody answers the box: "MsgBoxTimeout" of user.ini closes it
  ql::e2e::writeFile(dir.file("user.ini"), "[User]\r\nMsgBoxTimeout=1\r\n");
  HANDLE process = main.startModule(exe("qlchk32.exe"), kChkPrefix, "Check=;" + dirs() + actHwnd(), dir.path());
  EXPECT_EQ(main.waitFor(process, 20000), 0);
  EXPECT_EQ(main.recordsOf(ql::frame::kRunEnded).size(), 1u);
}

TEST_F(ModuleStart, SecondReceiveModuleSaysThatMailIsBeingReceived) {
  std::optional<ql::e2e::ShownBox> box;
  std::string secondFile;
  // -2 stays if the hook never ran, so a missing second start shows up as a failed comparison.
  int secondRc = -2;
  // The hook runs when the first run announces its start, so the second module is started while
  // the first is still running.
  main.onRecord = [&](const Record& r) {
    if (r.code != ql::frame::kRunStarts) return;
    HANDLE second = main.startModule(exe("qlchk32.exe"), kChkPrefix, "Check=Home;" + dirs(), dir.path(), &secondFile);
    box = answerMessageBox(GetProcessId(second));
    secondRc = main.waitFor(second);
  };
  // The first run is unattended (its missing account is only logged).
  EXPECT_EQ(runModule("qlchk32.exe", kChkPrefix, "Check=Work;" + dirs() + actHwnd() + "LogFile=" + dir.file("check.log") + ";"), 0);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Es wird bereits empfangen.");
  EXPECT_EQ(secondRc, 0);
  EXPECT_FALSE(ql::win::fileExists(secondFile));
  // Only the first run started; the refused second one made no run of its own.
  EXPECT_EQ(main.recordsOf(ql::frame::kRunStarts).size(), 1u);
}

TEST_F(ModuleStart, SecondReceiveModuleBringsTheMailboxManagerForward) {
  main.userDirAnswer = dir.path();
  // Started without a prefix, it opens the mailbox manager and stays open.
  HANDLE first = ql::standin::startProgramRetrying(exe("qlchk32.exe"), "Check=Work;");
  HWND manager = ql::e2e::findModuleWindowOf(GetProcessId(first), "Quillo Mailbox-Manager");  // its boxes carry the same caption
  ASSERT_TRUE(manager);
  ShowWindow(manager, SW_MINIMIZE);
  std::string secondFile;
  EXPECT_EQ(main.waitFor(main.startModule(exe("qlchk32.exe"), kChkPrefix, "Check=Work;" + dirs(), dir.path(), &secondFile)), 0);
  EXPECT_FALSE(IsIconic(manager));  // restored by the second start
  // The second start still deletes its own parameter file.
  EXPECT_FALSE(ql::win::fileExists(secondFile));
  PostMessageA(manager, WM_CLOSE, 0, 0);
  EXPECT_EQ(main.waitFor(first), 0);
  // No run was started by either start.
  EXPECT_TRUE(main.recordsOf(ql::frame::kRunStarts).empty());
}

TEST_F(ModuleStart, SecondSendModuleIsRefused) {
  std::optional<ql::e2e::ShownBox> box;
  main.onRecord = [&](const Record& r) {
    // The second send module is started when the first announces it is closing, while it is still
    // running.
    if (r.code != ql::frame::kSendClosing) return;
    HANDLE second = main.startModule(exe("qlsnd32.exe"), kSndPrefix, dirs() + "SendDir=" + dir.path() + ";", dir.path());
    box = answerMessageBox(GetProcessId(second));
    main.waitFor(second);
  };
  EXPECT_EQ(runModule("qlsnd32.exe", kSndPrefix,
                      dirs() + "SendDir=" + dir.path() + ";" + actHwnd() + "LogFile=" + dir.file("send.log") + ";"),
            0);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "Quillo - Senden");
  EXPECT_EQ(box->text, ql::utf8ToAnsi("Interner Fehler: Die Anwendung läuft bereits."));
  // the refused second start sends no summary of its own
  EXPECT_EQ(main.recordsOf(ql::frame::kSendSummary).size(), 1u);
}

class CheckerStart : public ModuleStart {
 protected:
  // The checker takes its own folder as the client's program folder: run a copy from `dir`.
  std::string checker() {
    // The copy is made in dir, so tests control what lies beside it.
    std::string copy = dir.file("pingla32.exe");
    CopyFileA(exe("pingla32.exe").c_str(), copy.c_str(), FALSE);
    return copy;
  }
};

TEST_F(CheckerStart, NeedsTheMainProgramBesideIt) {
  HANDLE process = ql::standin::startProgramRetrying(checker(), "");
  auto box = answerMessageBox(GetProcessId(process));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "Pingla");
  EXPECT_EQ(box->text, "Quillo wurde nicht gefunden.");
  // Ends with 1 after the box when no quillo.exe is found beside the copy.
  EXPECT_EQ(main.waitFor(process), 1);
}

TEST_F(CheckerStart, SecondStartShowsTheRunningChecker) {
  // Only the file's existence is needed; its content is never run.
  ql::e2e::writeFile(dir.file("quillo.exe"), "stand-in");
  main.userDirAnswer = dir.path();
  ql::e2e::writeFile(dir.file("pingla.ini"), "[Main]\r\nShowInTray=1\r\n");  // starts in the notification area
  const std::string program = checker();
  HANDLE first = ql::standin::startProgramRetrying(program, "");
  HWND window = nullptr;
  ql::win::pumpUntil([&] { return (window = ql::frame::findWindowByProperty(ql::frame::prop::kPingla)) != nullptr; }, 15000);
  ASSERT_TRUE(window);
  EXPECT_FALSE(IsWindowVisible(window));
  // The second start must end with 0 and make the first window visible.
  EXPECT_EQ(main.waitFor(ql::standin::startProgramRetrying(program, "")), 0);
  EXPECT_TRUE(ql::win::pumpUntil([&] { return IsWindowVisible(window) != FALSE; }, 5000));
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(main.waitFor(first), 0);
  // Exactly one request for the user reaches the main program across both starts.
  EXPECT_EQ(plain(main.recordsOf(ql::frame::kGetUser)), (std::vector<std::string>{"main Quillo_Api -19000 N 0"}));
}

TEST_F(ModuleStart, TextNotificationsCarryThePaddingTheMainProgramExpects) {
  const UINT check = main.messages().check;
  // 18 characters arrive as 19 bytes, one more than the text.
  ql::frame::notifyText(main.hwnd(), check, ql::frame::kMailStored, std::string(18, 'a'));
  // 19 characters arrive as 21 bytes, two more than the text, while the text read back is still
  // exactly the 19 characters.
  ql::frame::notifyText(main.hwnd(), check, ql::frame::kMailStored, std::string(19, 'b'));
  // Non-ASCII bytes must arrive unchanged, over the message registered as check.
  ql::frame::notifyText(main.hwnd(), check, ql::frame::kConnecting, "Gr\xFC\xDF" "e");
  ASSERT_EQ(main.records().size(), 3u);
  EXPECT_EQ(main.records()[0].bytes, 19u);
  EXPECT_EQ(main.records()[1].bytes, 21u);
  EXPECT_EQ(main.records()[1].text, std::string(19, 'b'));
  EXPECT_EQ(main.records()[2].text, "Gr\xFC\xDF" "e");
  EXPECT_EQ(main.records()[2].message, "Quillo_Check");
}

}  // namespace
