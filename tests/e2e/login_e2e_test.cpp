// Module starts without an answer from the main program: the user logs in against the client's
// user list "muser.dat" in the program folder.
#include <gtest/gtest.h>

#include "base/ansi.h"
#include "base/scrambler.h"
#include "classes/login_dialog_win.h"
#include "classes/user_list.h"
#include "frame/codes.h"
#include "frame/link_win.h"
#include "tests/e2e/e2e_support_win.h"
#include "tests/standins/standin_main_win.h"
#include "win/message_window_win.h"
#include "win/process_win.h"

namespace {

using ql::classes::UserRecord;

constexpr const char* kManager = "Quillo Mailbox-Manager";
constexpr const char* kManagerLogin = "Quillo Mailbox-Manager - Login";

class LoginStart : public ::testing::Test {
 protected:
  ql::standin::StandinMain main;  // there, but it answers nobody to -19000
  ql::e2e::TempDir dir;

  // The module runs from a program folder of its own, beside which the user list lies.
  std::string progDir() const { return dir.path() + "prog\\"; }
  std::string install(const char* program) {
    CreateDirectoryA(progDir().c_str(), nullptr);
    CreateDirectoryA((progDir() + "Anna").c_str(), nullptr);  // the user's folder: "..\\Anna\\" in the list is ProgDir & "Anna\\"
    const std::string copy = progDir() + program;
    CopyFileA((ql::e2e::binDir() + program).c_str(), copy.c_str(), FALSE);
    return copy;
  }
  void writeUsers(const std::vector<UserRecord>& users) {
    std::string bytes;
    for (const auto& u : users) bytes += ql::classes::makeUserRecord(u, ql::kDefaultScramblerKey);
    ASSERT_TRUE(ql::e2e::writeFile(progDir() + "muser.dat", bytes));
  }
  static UserRecord user(std::string login, std::string password, std::int16_t noPasswordCheck = 0) {
    UserRecord u;
    u.userName = "Anna Berg";
    u.login = std::move(login);
    u.password = std::move(password);
    u.noPasswordCheck = noPasswordCheck;
    u.userDir = "..\\Anna\\";  // relative to the program folder
    return u;
  }
};

// What the user meets after the start, and what the test does there.
enum class Meets { Manager, DialogAnswered, DialogCancelled, ListMissing };

TEST_F(LoginStart, MailboxManagerLogsInAgainstTheUserList) {
  struct Case {
    const char* what;
    std::vector<UserRecord> users;  // none: no "muser.dat" at all
    std::string args;
    Meets meets;
  };
  const Case cases[] = {
      {"single user without login and password", {user("", "")}, "Check=Work;", Meets::Manager},
      {"single user, right login on the command line", {user("Anna", "geheim")},
       "Check=Work;USERLOGIN=Anna,geheim;", Meets::Manager},
      {"single user, no login on the command line", {user("Anna", "geheim")}, "Check=Work;", Meets::DialogAnswered},
      {"single user, login name in the wrong case", {user("Anna", "geheim")}, "Check=Work;USERLOGIN=anna,geheim;",
       Meets::DialogCancelled},
      {"several users, one without password check", {user("Bert", "x"), user("Anna", "geheim", 1)},
       "Check=Work;USERLOGIN=Anna,falsch;", Meets::Manager},
      {"no user list", {}, "Check=Work;", Meets::ListMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string exe = install("qlchk32.exe");
    DeleteFileA((progDir() + "muser.dat").c_str());
    if (!c.users.empty()) writeUsers(c.users);
    const std::size_t asked = main.recordsOf(ql::frame::kGetUser).size();
    const std::size_t ended = main.recordsOf(ql::frame::kReceiveEnded).size();
    HANDLE process = ql::standin::startProgramRetrying(exe, c.args);
    const DWORD pid = GetProcessId(process);
    if (c.meets == Meets::ListMissing) {
      auto box = ql::e2e::answerMessageBox(pid);
      ASSERT_TRUE(box);
      EXPECT_EQ(box->title, kManager);
      EXPECT_EQ(box->text, ql::utf8ToAnsi("Fehler beim Öffnen der Anwenderliste.\r\n"
                                          "Anwenderliste nicht gefunden. Starten Sie zunächst Quillo."));
    } else if (c.meets != Meets::Manager) {
      HWND dialog = ql::e2e::findWindowOf(pid, kManagerLogin, 30000);  // a loaded machine starts Wine programs slowly
      ASSERT_TRUE(dialog);
      if (c.meets == Meets::DialogAnswered) {
        SendMessageA(GetDlgItem(dialog, ql::classes::kLoginPasswordId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("geheim"));
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      } else {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
    }
    const bool opens = c.meets == Meets::Manager || c.meets == Meets::DialogAnswered;
    if (opens) {
      // It connects "Work" at once, which has no account file here: the window is closed while
      // its error box is up.
      HWND manager = ql::e2e::findModuleWindowOf(pid, kManager, 30000);
      ASSERT_TRUE(manager);
      PostMessageA(manager, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(main.waitFor(process), 0);
    // the main program was asked first; a refused login ends the module without its end code
    EXPECT_EQ(main.recordsOf(ql::frame::kGetUser).size(), asked + 1);
    EXPECT_EQ(main.recordsOf(ql::frame::kReceiveEnded).size(), ended + (opens ? 1 : 0));
  }
}

TEST_F(LoginStart, CtrlHeldAtStartSkipsTheMainProgramAndShowsTheDialog) {
  main.userDirAnswer = dir.path();
  const std::string exe = install("qlchk32.exe");
  writeUsers({user("Anna", "geheim"), user("Bert", "")});
  INPUT ctrl{};
  ctrl.type = INPUT_KEYBOARD;
  ctrl.ki.wVk = VK_CONTROL;
  SendInput(1, &ctrl, sizeof ctrl);
  HANDLE process = ql::standin::startProgramRetrying(exe, "Check=Work;");
  HWND dialog = ql::e2e::findWindowOf(GetProcessId(process), kManagerLogin);
  ctrl.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &ctrl, sizeof ctrl);
  ASSERT_TRUE(dialog);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(main.waitFor(process), 0);
  EXPECT_TRUE(main.recordsOf(ql::frame::kGetUser).empty());
}

TEST_F(LoginStart, CheckerLogsInAgainstTheUserList) {
  const std::string exe = install("pingla32.exe");
  ql::e2e::writeFile(progDir() + "quillo.exe", "stand-in");
  // no list yet: the checker says so under its own name and ends
  HANDLE process = ql::standin::startProgramRetrying(exe, "");
  auto box = ql::e2e::answerMessageBox(GetProcessId(process));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "Pingla");
  EXPECT_EQ(box->text, ql::utf8ToAnsi("Fehler beim Öffnen der Anwenderliste.\r\n"
                                      "Anwenderliste nicht gefunden. Starten Sie zunächst Quillo."));
  EXPECT_EQ(main.waitFor(process), 0);
  EXPECT_FALSE(ql::frame::findWindowByProperty(ql::frame::prop::kPingla));

  writeUsers({user("", "")});
  CreateDirectoryA((progDir() + "Anna").c_str(), nullptr);  // the user's folder, where the checker keeps its settings
  process = ql::standin::startProgramRetrying(exe, "");
  HWND window = nullptr;
  ql::win::pumpUntil([&] { return (window = ql::frame::findWindowByProperty(ql::frame::prop::kPingla)) != nullptr; },
                     15000);
  ASSERT_TRUE(window);
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(main.waitFor(process), 0);
}

}  // namespace
