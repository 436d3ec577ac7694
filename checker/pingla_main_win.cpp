// pingla32: start-up of the tray checker. A second start only asks the running checker to
// show its window.
#include <windows.h>

#include "base/params.h"
#include "base/text.h"
#include "checker/checker_window_win.h"
#include "frame/codes.h"
#include "frame/frame_texts.h"
#include "frame/link_win.h"
#include "frame/login_win.h"
#include "frame/messenger_win.h"
#include "frame/module_start_win.h"
#include "frame/start_params.h"
#include "win/common_controls_win.h"
#include "win/process_win.h"

namespace ql::checker {
namespace {

std::string frameText(frame::FrameText n, std::string_view p1 = {}) { return frame::frameTexts().text(n, p1); }

// The checker may live in the client's "Plugins" folder: ProgDir is then the folder above.
std::string checkerProgDir(std::string dir) {
  constexpr std::string_view plugins = "Plugins\\";
  if (dir.size() > plugins.size() && equalsNoCase(std::string_view(dir).substr(dir.size() - plugins.size()), plugins) &&
      dir[dir.size() - plugins.size() - 1] == '\\')
    dir.resize(dir.size() - plugins.size());
  return dir;
}

int messageLoop(HWND window, HACCEL keys) {
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    // Accelerators apply only to messages for the main window or its children, so other windows
    // get their keys unchanged.
    if (keys && (m.hwnd == window || IsChild(window, m.hwnd)) && TranslateAcceleratorA(window, keys, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // After WM_QUIT ends the loop, its wParam is the process exit code.
  return static_cast<int>(m.wParam);
}

int run() {
  frame::Messenger m(frame::LogDialect::Checker);
  m.title = "Pingla";
  const std::string progDir = checkerProgDir(win::programDirectory());
  CheckerSetup setup;
  setup.messages = frame::RegisteredMessages::registerAll();

  frame::SingleInstance instance("pingla32");
  // A second start posts the show request to the first instance's window, found by property, and
  // exits with 0; if no window is found it exits silently.
  if (!instance.first()) {
    if (HWND running = frame::findWindowByProperty(frame::prop::kPingla))
      PostMessageA(running, setup.messages.api, static_cast<WPARAM>(static_cast<std::uint16_t>(frame::kShowChecker)),
                   0);
    return 0;
  }
  if (!frame::changeIntoDirectory(progDir)) {
    m.show(frameText(frame::kChangeDirFailed, withoutBackslash(progDir)), frame::mb::kOk | frame::mb::kCritical);
    return 1;
  }
  if (!win::fileExists(progDir + "quillo.exe")) {
    m.show(frameText(frame::kQuilloNotFound), frame::mb::kOk | frame::mb::kCritical);
    return 1;
  }
  auto login = frame::logInUser(setup.messages, "Pingla", progDir, m.timeoutMs);
  // A login that does not succeed ends the process with 0, not an error code.
  if (!login.loggedIn) return 0;
  setup.progDir = progDir;
  setup.userDir = resolveRelativeDir(login.userDir, progDir);
  setup.tempDir = progDir + "Temp\\";
  setup.loginText = login.loginText;
  setup.socketStart = frame::readUserIni(setup.userDir, "SocketStartCheck", "1");
  // The message box timeout can be read only after login has given the user directory, so the
  // login itself ran with the earlier timeout.
  m.timeoutMs = frame::msgBoxTimeoutMs(frame::readUserIni(setup.userDir, "MsgBoxTimeout", "0"));

  win::loadCommonControls(ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES);
  CheckerWindow window(setup, m);
  if (!window.open()) return 1;
  return messageLoop(window.hwnd(), window.accelerators());
}

}  // namespace
}  // namespace ql::checker

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ql::checker::run(); }
