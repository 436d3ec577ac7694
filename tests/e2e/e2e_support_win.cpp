/*
 * Support for the Windows end-to-end tests: unique temporary folders, whole-file reads and writes,
 * and polling for top-level windows of a given process while messages keep flowing. A `Find`
 * filter is passed to `EnumWindows` on each pump round until a window matches or the timeout ends.
 * Message boxes and the password prompt are read first, then answered by posting a button command.
 */
#include "tests/e2e/e2e_support_win.h"

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/ansi.h"
#include "win/message_window_win.h"
#include "win/process_win.h"

namespace ql::e2e {

std::string binDir() { return win::programDirectory(); }

TempDir::TempDir() {
  // The process id, tick count and this counter together keep two folders made in the same tick
  // apart, e.g. "qle2e-42-1000-1\" and "qle2e-42-1000-2\".
  static int counter = 0;
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  path_ = std::string(base) + "qle2e-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(GetTickCount()) + "-" + std::to_string(++counter) + "\\";
  CreateDirectoryA(path_.c_str(), nullptr);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // False when the file could not be opened or the write failed.
  return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// A null `className` or `caption` means that field is not checked.
struct Find {
  DWORD pid;
  const char* className;
  const std::string* caption;
  bool noDialogs = false;  // message boxes carry the module's caption too
  HWND found = nullptr;
};

BOOL CALLBACK findTopLevel(HWND hwnd, LPARAM lParam) {
  auto* f = reinterpret_cast<Find*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != f->pid || !IsWindowVisible(hwnd)) return TRUE;
  char text[512] = {};
  if (f->className || f->noDialogs) {
    GetClassNameA(hwnd, text, sizeof text);
    if (f->className && std::string(text) != f->className) return TRUE;
    // "#32770" is the dialog class that message boxes use, so these are skipped when `noDialogs`
    // is set.
    if (f->noDialogs && std::string(text) == "#32770") return TRUE;
  }
  if (f->caption) {
    GetWindowTextA(hwnd, text, sizeof text);
    if (std::string(text) != *f->caption) return TRUE;
  }
  f->found = hwnd;
  // Returning FALSE stops `EnumWindows` at the first match.
  return FALSE;
}

HWND waitForWindow(Find f, DWORD timeoutMs) {
  win::pumpUntil(
      [&] {
        EnumWindows(&findTopLevel, reinterpret_cast<LPARAM>(&f));
        return f.found != nullptr;
      },
      timeoutMs);
  return f.found;
}

BOOL CALLBACK collectStatics(HWND hwnd, LPARAM lParam) {
  char cls[64] = {}, text[2048] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (lstrcmpiA(cls, "Static") == 0 && GetWindowTextA(hwnd, text, sizeof text) > 0) {
    auto* out = reinterpret_cast<std::string*>(lParam);
    if (!out->empty()) *out += "\n";
    *out += text;
  }
  return TRUE;
}

}  // namespace

std::optional<ShownBox> answerMessageBox(DWORD pid, int button, DWORD timeoutMs) {
  HWND box = waitForWindow(Find{pid, "#32770", nullptr}, timeoutMs);
  if (!box) return std::nullopt;
  ShownBox shown;
  char title[512] = {};
  GetWindowTextA(box, title, sizeof title);
  shown.title = title;
  EnumChildWindows(box, &collectStatics, reinterpret_cast<LPARAM>(&shown.text));
  // Posted, not sent, so this call returns without waiting for the box to close.
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  return shown;
}

HWND findWindowOf(DWORD pid, const std::string& caption, DWORD timeoutMs) {
  return waitForWindow(Find{pid, nullptr, &caption}, timeoutMs);
}

HWND findModuleWindowOf(DWORD pid, const std::string& caption, DWORD timeoutMs) {
  return waitForWindow(Find{pid, nullptr, &caption, true}, timeoutMs);
}

std::optional<std::string> answerPasswordPrompt(DWORD pid, const char* password) {
  // The caption is converted to ANSI because it is compared with `GetWindowTextA` output.
  HWND prompt = findWindowOf(pid, utf8ToAnsi("Paßwort-Eingabe"));
  if (!prompt) return std::nullopt;
  char label[512] = {};
  // The label is read before the prompt is dismissed.
  GetDlgItemTextA(prompt, 102, label, sizeof label);
  if (password) SetDlgItemTextA(prompt, 101, password);
  PostMessageA(prompt, WM_COMMAND, password ? IDOK : IDCANCEL, 0);
  return std::string(label);
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::filesystem::path serverMailbox(const std::string& user) {
  std::string dir = "Z:" + env("QL_MAIL_DIR");
  for (char& c : dir)
    if (c == '/') c = '\\';
  return std::filesystem::path(dir) / user;
}

}  // namespace ql::e2e
