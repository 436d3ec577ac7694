// qlsnd32: start-up and the invisible send window. The window carries the module's properties
// while it lives; when it closes it reports the end summary and releases the main program.
#include <winsock2.h>
#include <windows.h>

#include <memory>

#include "base/params.h"
#include "base/scrambler.h"
#include "frame/codes.h"
#include "frame/command_line.h"
#include "frame/frame_texts.h"
#include "frame/link_win.h"
#include "frame/messenger_win.h"
#include "frame/module_start_win.h"
#include "frame/start_params.h"
#include "send/queue_files.h"
#include "send/send_host_win.h"
#include "send/send_run.h"
#include "win/message_window_win.h"
#include "win/process_win.h"

namespace ql::send {
namespace {

constexpr const char* kCaption = "QLSND32\\QUILLO";
constexpr UINT kStartRun = WM_APP + 1;
constexpr UINT_PTR kCancelTimer = 1;

std::string frameText(frame::FrameText n, std::string_view p1 = {}) { return frame::frameTexts().text(n, p1); }

class SendWindow : public win::MessageWindow {
 public:
  frame::SndParams params;
  frame::RegisteredMessages messages;
  frame::Messenger messenger{frame::LogDialect::Receive};
  bool startFailed = false;
  std::string scramblerKey;

  bool open() {
    if (!create("QLSND32_Send", kCaption, WS_OVERLAPPED, WS_EX_TOPMOST, 200, 80)) return false;
    RECT r;
    GetWindowRect(hwnd(), &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(hwnd(), HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
  }

  void startRun() { PostMessageA(hwnd(), kStartRun, 0, 0); }

 protected:
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CREATE) {
      frame::setProperty(hwnd(), frame::prop::kSend);
      frame::setProperty(hwnd(), frame::prop::kBroadcast);
      messenger.owner = hwnd();
      return 0;
    }
    if (msg == kStartRun) {
      sendQueue();
      destroy();
      return 0;
    }
    if (host_ && host_->handleMessage(msg, wParam, lParam)) return 0;
    if (msg == messages.send && frame::codeFromWParam(wParam) == frame::kCancelSend) {
      SetTimer(hwnd(), kCancelTimer, 1, nullptr);
      return 0;
    }
    if (msg == messages.api && frame::codeFromWParam(wParam) == frame::kNewMainWindow) {
      link_.setTarget(reinterpret_cast<HWND>(lParam));
      return 0;
    }
    if (msg == WM_TIMER && wParam == kCancelTimer) {
      KillTimer(hwnd(), kCancelTimer);
      cancelled_ = true;
      messenger.quiet = true;
      if (host_) host_->cancel();
      return 0;
    }
    if (msg == WM_DESTROY) {
      close();
      PostQuitMessage(0);
      return 0;
    }
    return defaultProc(msg, wParam, lParam);
  }

 public:
  void setTarget(HWND target) { link_ = frame::MainLink(messages.send, target); }

 private:
  void sendQueue() {
    SendHostSetup setup;
    setup.window = hwnd();
    setup.messages = messages;
    setup.link = &link_;
    setup.messenger = &messenger;
    setup.progDir = params.progDir;
    host_ = std::make_unique<SendHostWin>(setup);
    SendSettings s;
    s.userDir = params.userDir;
    s.sendDir = params.sendDir;
    s.accountsDir = params.userDir + "Accounts\\";
    s.socketStart = params.socketStart;
    s.scramblerKey = scramblerKey;
    const SendSummary summary = runSend(s, *host_);
    sentAny_ = summary.sent > 0;
    lastAccount_ = summary.lastAccount;
    lastAccountDir_ = summary.lastAccountDir;
  }

  // A failed start has no run to report: it only releases the main program.
  void close() {
    if (!startFailed) {
      // The run consumed the queue: what was not sent leaves it too.
      clearQueue(params.sendDir);
      if (host_) host_->abortAll();
      link_.number(frame::kSendClosing, 0);
      link_.lookUpMainAgain();
      link_.text(frame::kSendSummary, std::string(sentAny_ ? "-1" : "0") + "\r\n" + lastAccount_ + "," + lastAccountDir_);
    }
    frame::removeProperty(hwnd(), frame::prop::kSend);
    frame::removeProperty(hwnd(), frame::prop::kBroadcast);
    frame::broadcast(messages.api, frame::kSendEnded, 0, hwnd());
  }

  frame::MainLink link_{0, nullptr};
  std::unique_ptr<SendHostWin> host_;
  bool cancelled_ = false;
  bool sentAny_ = false;
  std::string lastAccount_, lastAccountDir_;
};

int run() {
  SendWindow window;
  auto& m = window.messenger;
  m.title = "Quillo - Senden";
  const auto args = frame::argumentsOf(win::rawCommandLine());
  const auto paramFile = frame::parseSndCommandLine(args);

  // Checked before the window exists: a second instance must not close (and so clear) the
  // queue that the first one is sending.
  frame::SingleInstance instance("qlsnd32");
  if (!instance.first()) {
    std::string ignored;
    if (paramFile) frame::takeParameterFile(*paramFile, ignored);
    m.show(frameText(frame::kInternalError) + frameText(frame::kAlreadyRunning), frame::mb::kOk | frame::mb::kCritical);
    return 0;
  }

  window.messages = frame::RegisteredMessages::registerAll();
  if (!window.open()) return 1;

  WSADATA wsa;
  std::string error;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    window.startFailed = true;
    m.show(frameText(frame::kInternalError) + frameText(frame::kSmtpInitFailed), frame::mb::kOk | frame::mb::kCritical);
    window.destroy();
    return 1;
  }

  std::string content;
  if (!paramFile) {
    error = frameText(frame::kInvalidParameters);
  } else if (!frame::takeParameterFile(*paramFile, content)) {
    error = frameText(frame::kInternalError) + frameText(frame::kShellFileMissing, *paramFile);
  } else {
    window.params = frame::parseSndParams(content);
    const auto& p = window.params;
    if (p.progDir.empty() || p.userDir.empty() || p.sendDir.empty()) error = frameText(frame::kInvalidParameters);
  }
  if (error.empty() && !frame::changeIntoDirectory(window.params.progDir))
    error = frameText(frame::kChangeDirFailed, withoutBackslash(window.params.progDir));

  int rc = 0;
  if (!error.empty()) {
    window.startFailed = true;
    m.show(frame::withError(frameText(frame::kStartFailedSend), error), frame::mb::kOk | frame::mb::kCritical);
    window.destroy();
    rc = 1;
  } else {
    window.setTarget(reinterpret_cast<HWND>(window.params.actHwnd));
    // Unattended runs (tests, scripts) log their messages with the automatic answer.
    m.logFile = paramValue(content, "LogFile=");
    window.scramblerKey = frame::readUserIni(window.params.userDir, "ScramblerKey", std::string(kDefaultScramblerKey).c_str());
    m.timeoutMs = frame::msgBoxTimeoutMs(frame::readUserIni(window.params.userDir, "MsgBoxTimeout", "0"));
    window.startRun();
  }
  win::runMessageLoop();
  WSACleanup();
  return rc;
}

}  // namespace
}  // namespace ql::send

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ql::send::run(); }
