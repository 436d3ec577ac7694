// Memora.exe: start-up of the reminder program. A second start only asks the running one to
// show its window.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <ctime>

#include "base/params.h"
#include "base/text.h"
#include "frame/link_win.h"
#include "frame/login_win.h"
#include "frame/message_table.h"
#include "frame/messenger_win.h"
#include "frame/module_start_win.h"
#include "reminder/memora_texts.h"
#include "reminder/memora_window_win.h"
#include "win/common_controls_win.h"
#include "win/process_win.h"

namespace ql::reminder {
namespace {

// Accelerators are tried only for messages to the main window or its children, and a message they
// handle is not dispatched again.
int messageLoop(HWND window, HACCEL keys) {
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (keys && (m.hwnd == window || IsChild(window, m.hwnd)) && TranslateAcceleratorA(window, keys, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // The loop ends on WM_QUIT, and its wParam becomes the exit code.
  return static_cast<int>(m.wParam);
}

int run() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  frame::Messenger m(frame::LogDialect::Checker);
  m.title = "Memora";
  const int critical = MB_OK | MB_ICONHAND | MB_SETFOREGROUND;
  MemoraSetup setup;
  setup.messages = frame::RegisteredMessages::registerAll();
  RegisterWindowMessageA(kTrayMessageName);

  frame::SingleInstance instance("Memora");
  // A later start finds the running window by its property, posts the show code through the
  // registered api message, and exits with 0 without opening anything.
  if (!instance.first()) {
    if (HWND running = frame::findWindowByProperty(prop::kMemora))
      PostMessageA(running, setup.messages.api, static_cast<WPARAM>(static_cast<std::uint16_t>(kShowMemoraCode)), 0);
    return 0;
  }
  const std::string progDir = memoraProgDir(win::programDirectory());
  if (!frame::changeIntoDirectory(progDir)) {
    m.show(memoraText(kChangeDirFailed, withoutBackslash(progDir)), critical);
    return 1;
  }
  // quillo.exe must be in the program directory before any login is tried.
  if (!win::fileExists(progDir + "quillo.exe")) {
    m.show(frame::withError(memoraText(kQuilloNotFound), progDir + "quillo.exe"), critical);
    return 1;
  }
  auto login = frame::logInUser(setup.messages, "Memora", progDir, m.timeoutMs);
  // A login that does not succeed ends the program with 0 and no message.
  if (!login.loggedIn) return 0;
  setup.progDir = progDir;
  setup.userDir = resolveRelativeDir(login.userDir, progDir);
  setup.switches = parseSwitches(win::rawCommandLine());
  // The environment variable, when set, gives the clock file's path.
  if (const char* clock = std::getenv("QL_MEMORA_CLOCK_FILE")) setup.clockFile = clock;

  // ICC_DATE_CLASSES registers the month calendar used by the date chooser, and ICC_TAB_CLASSES
  // the appointment form's tabs.
  win::loadCommonControls(ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_DATE_CLASSES);
  MemoraWindow window(setup, m);
  if (!window.open()) return 0;
  return messageLoop(window.hwnd(), window.accelerators());
}

}  // namespace
}  // namespace ql::reminder

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ql::reminder::run(); }
