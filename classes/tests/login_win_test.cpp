/*
 * Runs the login over user lists written to a temporary folder, one case after another. For each
 * case a driver thread waits for the login dialog or an error box, records what it shows in Seen
 * and acts as the user, while the main thread checks the outcome. Cases without a user function
 * expect a result with nobody answering, and a case with no records writes no list.
 */
#include "classes/login_win.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/ansi.h"
#include "classes/login_dialog_win.h"
#include "win/testing/window_testing_win.h"
#include "classes/user_list.h"

namespace {

using namespace ql::win::testing;
using ql::classes::UserRecord;

// The outcome check rebuilds the user name from the login, with niemand standing in for an empty
// login, and every record carries rights 3.
UserRecord user(std::string login, std::string password, std::int16_t noPasswordCheck, std::string dir) {
  UserRecord u;
  u.userName = "Name von " + (login.empty() ? std::string("niemand") : login);
  u.userRights = 3;
  u.login = std::move(login);
  u.password = std::move(password);
  u.noPasswordCheck = noPasswordCheck;
  u.userDir = std::move(dir);
  return u;
}

// The list file is the records' bytes end to end, each scrambled with the default key.
void writeList(const std::string& path, const std::vector<UserRecord>& users) {
  std::string bytes;
  for (const auto& u : users) bytes += ql::classes::makeUserRecord(u, ql::kDefaultScramblerKey);
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

// What the user saw, filled in by the driver thread.
struct Seen {
  bool dialog = false;
  std::vector<std::string> logins;
  // Stays -1 until the dialog is looked at; LB_GETCURSEL also gives -1 when nothing is selected.
  int selected = -1;
  bool focusInPassword = false;
  std::vector<std::string> boxes;  // title "|" text of each message box answered
};

HWND passwordBox(HWND dialog) { return GetDlgItem(dialog, ql::classes::kLoginPasswordId); }

void lookAtDialog(HWND d, Seen& seen) {
  seen.dialog = true;
  HWND list = GetDlgItem(d, ql::classes::kLoginListId);
  const auto n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[64] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    seen.logins.push_back(text);
  }
  seen.selected = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  // The focus is read for the dialog's own thread; GetFocus on the driver thread would only see
  // that thread's focus.
  GetGUIThreadInfo(GetWindowThreadProcessId(d, nullptr), &gui);
  seen.focusInPassword = gui.hwndFocus == passwordBox(d);
}

// Each answered box is recorded as its title, a bar and its static texts joined together, the form
// the cases' boxes lists use.
void answerBox(const std::string& title, Seen& seen) {
  if (HWND box = waitForWindow(title, 15000, "#32770")) {
    std::string text;
    for (const auto& t : childTexts(box, "Static")) text += t;
    seen.boxes.push_back(title + "|" + text);
    pressButton(box, IDOK);
  }
}

// Types `password`, chooses "OK".
void logIn(HWND d, const char* password) {
  SendMessageA(passwordBox(d), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(password));
  pressButton(d, IDOK);
}

TEST(Login, CasesOverTheUserList) {
  const std::string folder = makeTempFolder("qllogin");
  const std::string dialogCaption = "Test - Login";
  struct Case {
    const char* what;
    std::vector<UserRecord> users;  // none: no list
    std::string login, password;
    int timeoutMs;
    std::function<void(HWND dialog, Seen&)> user;  // null: no dialog may appear
    int result;
    std::string userDir, gotLogin, gotPassword;
    std::vector<std::string> expectedLogins;
    std::vector<std::string> boxes;
  };
  // Dialog texts are compared as ANSI bytes, so the expected strings with umlauts are first
  // converted from UTF-8.
  const std::string missing = ql::utf8ToAnsi(
      "Test|Fehler beim Öffnen der Anwenderliste.\r\nAnwenderliste nicht gefunden. Starten Sie zunächst Quillo.");
  const std::string wrong = ql::utf8ToAnsi("Test - Login|Falsches Paßwort.");
  // timeoutMs goes into msgBoxTimeoutMs. In the time-out case, 1000 with nobody typing ends with
  // result 0 and no directory.
  const Case cases[] = {
      {"single user without login name and password", {user("", "", 0, "A\\")}, "", "", 5000, nullptr, -1, "A\\",
       "", "", {}, {}},
      {"single user whose password is not checked", {user("anna", "pw", 1, "A\\")}, "", "", 5000, nullptr, -1,
       "A\\", "anna", "", {}, {}},
      {"single user with password, right login given", {user("Anna", "geheim", 0, "A\\")}, "Anna", "geheim", 5000,
       nullptr, -1, "A\\", "Anna", "geheim", {}, {}},
      {"single user with password, nothing given",
       {user("Anna", "geheim", 0, "A\\")}, "", "", 0,
       [](HWND d, Seen& seen) {
         saveScreenshot("login_dialog");
         lookAtDialog(d, seen);
         logIn(d, "geheim");
       },
       1, "A\\", "Anna", "geheim", {"Anna"}, {}},
      {"login name in the wrong case", {user("Anna", "geheim", 0, "A\\")}, "anna", "geheim", 0,
       [](HWND d, Seen& seen) {
         lookAtDialog(d, seen);
         pressButton(d, IDCANCEL);
       },
       0, "", "anna", "geheim", {"Anna"}, {}},
      {"wrong password typed, then the right one",
       {user("Anna", "a1", 0, "A\\"), user("Bert", "b2", 0, "B\\")}, "", "", 0,
       [](HWND d, Seen& seen) {
         lookAtDialog(d, seen);
         SendMessageA(GetDlgItem(d, ql::classes::kLoginListId), LB_SETCURSEL, 1, 0);
         logIn(d, "a1");
         answerBox("Test - Login", seen);
         logIn(d, "b2");
       },
       1, "B\\", "Bert", "b2", {"Anna", "Bert"}, {wrong}},
      {"nothing typed: no message, the dialog stays", {user("Anna", "a1", 0, "A\\"), user("Bert", "", 0, "B\\")},
       "", "", 0,
       [](HWND d, Seen& seen) {
         lookAtDialog(d, seen);
         // Clicking OK with an empty password, for a user who has one, shows no message and leaves
         // the dialog open for the next choice.
         SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
         SendMessageA(GetDlgItem(d, ql::classes::kLoginListId), LB_SETCURSEL, 1, 0);
         pressButton(d, IDOK);  // Bert has no password
       },
       1, "B\\", "Bert", "", {"Anna", "Bert"}, {}},
      {"several users, unchecked password from the command line",
       {user("Anna", "a1", 0, "A\\"), user("Bert", "b2", 1, "B\\")}, "Bert", "irgendwas", 5000, nullptr, -1, "B\\",
       "Bert", "irgendwas", {}, {}},
      {"time-out without input", {user("Anna", "a1", 0, "A\\"), user("Bert", "b2", 0, "B\\")}, "", "", 1000,
       [](HWND d, Seen& seen) { lookAtDialog(d, seen); }, 0, "", "", "", {"Anna", "Bert"}, {}},
      {"no user list", {}, "", "", 0, nullptr, 0, "", "", "", {}, {missing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's list is deleted first, so the case without records really has no file.
    DeleteFileA((folder + "muser.dat").c_str());
    if (!c.users.empty()) writeList(folder + "muser.dat", c.users);
    ql::classes::LoginRequest request;
    request.callerName = "Test";
    request.progDir = folder.substr(0, folder.size() - 1);  // the backslash is added
    request.login = c.login;
    request.password = c.password;
    request.msgBoxTimeoutMs = c.timeoutMs;
    Seen seen;
    ql::classes::LoginOutcome out;
    {
      Driver driver([&] {
        // Without a list the only window expected is the error box, titled with the caller name.
        if (c.users.empty()) return answerBox("Test", seen);
        if (!c.user) return;
        if (HWND d = waitForWindow(dialogCaption)) c.user(d, seen);
      });
      out = ql::classes::quilloLogin(request);
    }
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.userDir, c.userDir);
    // Login, password, name and rights are checked only on success; with result 0 they are not
    // looked at.
    if (c.result != 0) {
      EXPECT_EQ(out.login, c.gotLogin);
      EXPECT_EQ(out.password, c.gotPassword);
      EXPECT_EQ(out.userName, "Name von " + (c.gotLogin.empty() ? std::string("niemand") : c.gotLogin));
      EXPECT_EQ(out.userRights, 3);
    }
    EXPECT_EQ(seen.dialog, c.user != nullptr);
    EXPECT_EQ(seen.logins, c.expectedLogins);
    if (seen.dialog) {
      // The first login is expected to be preselected, and the password box to have the focus only
      // when the list holds a single login.
      EXPECT_EQ(seen.selected, 0);
      EXPECT_EQ(seen.focusInPassword, c.expectedLogins.size() == 1);
    }
    EXPECT_EQ(seen.boxes, c.boxes);
  }
  DeleteFileA((folder + "muser.dat").c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
