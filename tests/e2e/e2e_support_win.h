#pragma once
// What the end-to-end tests need around the stand-in: fresh folders, the module programs,
// and reading the message boxes a module shows, as a user would.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace ql::e2e {

// An environment variable, empty when unset (the mail servers' ports and folders).
std::string env(const char* name);
// A user's mailbox on the loopback servers ($QL_MAIL_DIR/user) as this Windows program sees it.
std::filesystem::path serverMailbox(const std::string& user);

// Folder of the test programs and the modules.
std::string binDir();

// A fresh folder below the system's temporary folder, removed again at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }  // with trailing backslash
  std::string file(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

struct ShownBox {
  std::string title;
  std::string text;  // the static texts of the box, ANSI
};

// Waits (letting messages through) for a message box of process `pid`, reads it and presses
// the button `button` (IDOK, IDYES...). Nothing when none appears in time.
std::optional<ShownBox> answerMessageBox(DWORD pid, int button = IDOK, DWORD timeoutMs = 15000);

// A visible top-level window of `pid` with this exact caption.
HWND findWindowOf(DWORD pid, const std::string& caption, DWORD timeoutMs = 15000);
// The same for a module's own window: dialogs and message boxes with that caption do not count.
HWND findModuleWindowOf(DWORD pid, const std::string& caption, DWORD timeoutMs = 15000);

// Waits for the password prompt of process `pid`, types `password` and presses OK, or presses
// Cancel when `password` is null. The prompt's label; nothing when no prompt came.
std::optional<std::string> answerPasswordPrompt(DWORD pid, const char* password);

}  // namespace ql::e2e
