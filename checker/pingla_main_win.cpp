// pingla32: start-up and the checker's window. A second start only asks the running checker to
// show its window.
#include <windows.h>

#include "base/params.h"
#include "base/text.h"
#include "frame/codes.h"
#include "frame/frame_texts.h"
#include "frame/link_win.h"
#include "frame/login_win.h"
#include "frame/messenger_win.h"
#include "frame/module_start_win.h"
#include "frame/module_window_win.h"
#include "frame/start_params.h"
#include "win/process_win.h"

namespace ql::checker {
namespace {

std::string frameText(frame::FrameText n, std::string_view p1 = {}) { return frame::frameTexts().text(n, p1); }

// The checker may live in the client's "Plugins" folder: ProgDir is then the folder above.
std::string checkerProgDir(std::string dir) {
  constexpr std::string_view plugins = "Plugins\\";
  if (dir.size() > plugins.size() &&
      equalsNoCase(std::string_view(dir).substr(dir.size() - plugins.size()), plugins) &&
      dir[dir.size() - plugins.size() - 1] == '\\')
    dir.resize(dir.size() - plugins.size());
  return dir;
}

frame::ModuleWindowSetup checkerWindowSetup(const frame::RegisteredMessages& messages) {
  frame::ModuleWindowSetup s;
  s.properties = {frame::prop::kPingla, frame::prop::kBroadcast};
  s.notifyMessage = messages.check;
  s.apiMessage = messages.api;
  return s;
}

class CheckerWindow : public frame::ModuleWindow {
 public:
  CheckerWindow(const frame::RegisteredMessages& messages, frame::Messenger& messenger)
      : ModuleWindow(checkerWindowSetup(messages), messenger, nullptr), messages_(messages) {}

 protected:
  bool handle(UINT msg, WPARAM wParam, LPARAM, LRESULT&) override {
    if (msg != messages_.api || frame::codeFromWParam(wParam) != frame::kShowChecker) return false;
    ShowWindow(hwnd(), SW_SHOWNORMAL);
    SetForegroundWindow(hwnd());
    return true;
  }

 private:
  const frame::RegisteredMessages& messages_;
};

int run() {
  frame::Messenger m(frame::LogDialect::Checker);
  m.title = "Pingla";
  const std::string progDir = checkerProgDir(win::programDirectory());
  const auto messages = frame::RegisteredMessages::registerAll();

  frame::SingleInstance instance("pingla32");
  if (!instance.first()) {
    if (HWND running = frame::findWindowByProperty(frame::prop::kPingla))
      PostMessageA(running, messages.api, static_cast<WPARAM>(frame::kShowChecker), 0);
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
  auto login = frame::logInUser(messages, "Pingla", progDir, m.timeoutMs);
  if (!login.loggedIn) return 0;
  const std::string userDir = resolveRelativeDir(login.userDir, progDir);
  m.timeoutMs = frame::msgBoxTimeoutMs(frame::readUserIni(userDir, "MsgBoxTimeout", "0"));

  CheckerWindow window(messages, m);
  if (!window.create("Pingla_Checker", "Pingla", WS_OVERLAPPEDWINDOW, 0, 320, 200)) return 1;
  return win::runMessageLoop();
}

}  // namespace
}  // namespace ql::checker

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ql::checker::run(); }
