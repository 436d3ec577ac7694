// qlchk32: start-up. Reads the task from the command line and the parameter file, checks that
// it runs once, changes into the program directory and opens the window of the run mode.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>

#include "base/params.h"
#include "base/scrambler.h"
#include "base/step_times.h"
#include "base/text.h"
#include "frame/codes.h"
#include "frame/command_line.h"
#include "frame/frame_texts.h"
#include "frame/login_win.h"
#include "frame/module_start_win.h"
#include "frame/start_params.h"
#include "receive/chk_context_win.h"
#include "receive/chk_texts.h"
#include "win/process_win.h"

namespace ql::receive {
namespace {

using frame::FrameText;

std::string frameText(FrameText n, std::string_view p1 = {}) { return frame::frameTexts().text(n, p1); }

struct TextSearch {
  const std::string* prefix;
  HWND found;
};

BOOL CALLBACK matchTextPrefix(HWND hwnd, LPARAM lParam) {
  auto* s = reinterpret_cast<TextSearch*>(lParam);
  // The manager's message boxes and its login dialog carry its caption too: restoring one of
  // those would leave the window itself minimised.
  char cls[16] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (std::string_view(cls) == "#32770") return TRUE;
  char text[256] = {};
  int n = GetWindowTextA(hwnd, text, sizeof text);
  if (toUpperAnsi(std::string_view(text, n)).rfind(*s->prefix, 0) != 0) return TRUE;
  s->found = hwnd;
  return FALSE;
}

// Top-level window, not a dialog box, whose upper-cased text begins with `prefix`.
HWND findWindowByTextPrefix(const std::string& prefix) {
  TextSearch s{&prefix, nullptr};
  EnumWindows(&matchTextPrefix, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

bool isReceiveMode(ChkRunMode mode) {
  return mode == ChkRunMode::Receive || mode == ChkRunMode::CountingReceive;
}

class ChkStart {
 public:
  int run() {
    std::srand(GetTickCount());
    auto& m = ctx_.messenger;
    m.title = "Quillo";
    m.timeoutMs = 20000;

    const auto commandLine = parseChkCommandLine(frame::argumentsOf(win::rawCommandLine()));
    frame::SingleInstance instance("qlchk32");
    if (!instance.first()) return secondInstance(commandLine);

    ctx_.messages = frame::RegisteredMessages::registerAll();

    std::string error;
    switch (readParameters(commandLine, error)) {
      case Read::Ok: break;
      case Read::Refused: return 0;
      case Read::Failed:
        frame::broadcast(ctx_.messages.api, frame::kReceiveEnded, 0, nullptr);
        m.show(frame::withError(chkTexts().text(kStartFailed), error), frame::mb::kOk | frame::mb::kCritical);
        return 1;
    }

    auto& p = ctx_.params;
    if (p.progDir.empty() || p.userDir.empty() || p.tempDir.empty())
      return failLater(frameText(frame::kInvalidParameters), true);

    ctx_.accountsDir = p.userDir + "Accounts\\";
    ctx_.attachDir = p.userDir + "Attach\\";
    if (!frame::changeIntoDirectory(p.progDir))
      return failLater(frameText(frame::kChangeDirFailed, withoutBackslash(p.progDir)), true);

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
      return failLater(frameText(frame::kInternalError) + chkTexts().text(kPopInitFailed), false);

    m.timeoutMs = frame::msgBoxTimeoutMs(frame::readUserIni(p.userDir, "MsgBoxTimeout", "0"));
    ctx_.keepTempFiles = win::fileExists(p.progDir + "check-debug.txt");
    ctx_.scramblerKey = frame::readUserIni(p.userDir, "ScramblerKey", std::string(kDefaultScramblerKey).c_str());

    int rc = isReceiveMode(p.mode) ? runReceiveWindow(ctx_) : runMailboxManagerWindow(ctx_);
    WSACleanup();
    writeStepTimesIfAsked();
    return rc;
  }

 private:
  enum class Read { Ok, Failed, Refused };

  // Another qlchk32 runs: bring its mailbox manager forward, else say that it is receiving.
  // The starter's parameter file is ours to delete all the same.
  int secondInstance(const ChkCommandLine& commandLine) {
    std::string ignored;
    if (!commandLine.paramFile.empty()) frame::takeParameterFile(commandLine.paramFile, ignored);
    if (HWND manager = findWindowByTextPrefix("QUILLO MAILBOX-MANAGER")) {
      if (IsIconic(manager)) ShowWindow(manager, SW_RESTORE);
      SetForegroundWindow(manager);
      return 0;
    }
    ctx_.messenger.show(chkTexts().text(kAlreadyReceiving), frame::mb::kOk | frame::mb::kExclamation);
    return 0;
  }

  Read readParameters(const ChkCommandLine& commandLine, std::string& error) {
    auto& p = ctx_.params;
    if (commandLine.form == ChkStartForm::StandAlone) {
      p = parseChkParams(frame::argumentsOf(win::rawCommandLine()), commandLine.form);
      p.progDir = win::programDirectory();
      p.tempDir = p.progDir + "Temp\\";
      auto login = frame::logInUser(ctx_.messages, chkTexts().text(kManagerCaption), p.progDir, ctx_.messenger.timeoutMs);
      if (!login.loggedIn) return Read::Refused;
      p.userDir = resolveRelativeDir(login.userDir, p.progDir);
      p.socketStart = frame::readUserIni(p.userDir, "SocketStartCheck", "1");
      return Read::Ok;
    }
    std::string content;
    if (!frame::takeParameterFile(commandLine.paramFile, content)) {
      error = frameText(frame::kInternalError) + frameText(frame::kShellFileMissing, commandLine.paramFile);
      return Read::Failed;
    }
    p = commandLine.form == ChkStartForm::Plugin ? parseChkPluginParams(content)
                                                        : parseChkParams(content, commandLine.form);
    ctx_.messenger.logFile = p.logFile;
    return Read::Ok;
  }

  // A start that fails after the parameters were read. The receive run releases a waiting main
  // program first; `composed` marks failures shown as "start failed (reason)".
  int failLater(const std::string& error, bool composed) {
    if (isReceiveMode(ctx_.params.mode)) {
      frame::MainLink link(ctx_.messages.check, reinterpret_cast<HWND>(ctx_.params.actHwnd));
      link.lookUpMainAgain();
      link.number(frame::kRunEnded, 0);
      frame::broadcast(ctx_.messages.api, frame::kReceiveEnded, 0, nullptr);
    }
    auto text = composed ? frame::withError(chkTexts().text(kStartFailed), error) : error;
    ctx_.messenger.show(text, frame::mb::kOk | frame::mb::kCritical);
    return 1;
  }

  ChkContext ctx_;
};

}  // namespace
}  // namespace ql::receive

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ql::receive::ChkStart start;
  return start.run();
}
