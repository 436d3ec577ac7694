// qlsnd32: start-up and the invisible send window. The window carries the module's properties
// while it lives; when it closes it reports the end summary and releases the main program.
#include <winsock2.h>
#include <windows.h>

#include <memory>

#include "base/params.h"
#include "base/scrambler.h"
#include "base/step_times.h"
#include "frame/codes.h"
#include "frame/command_line.h"
#include "frame/frame_texts.h"
#include "frame/link_win.h"
#include "frame/messenger_win.h"
#include "frame/module_start_win.h"
#include "frame/module_window_win.h"
#include "frame/start_params.h"
#include "send/queue_files.h"
#include "send/send_host_win.h"
#include "send/send_run.h"
#include "send/snd_start_contract.h"
#include "send/snd_texts.h"
#include "win/message_window_win.h"
#include "win/process_win.h"

namespace ql::send {
namespace {

constexpr const char* kCaption = "QLSND32\\QUILLO";

std::string frameText(frame::FrameText n, std::string_view p1 = {}) { return frame::frameTexts().text(n, p1); }

frame::ModuleWindowSetup sndWindowSetup(const frame::RegisteredMessages& messages) {
  frame::ModuleWindowSetup s;
  s.properties = {frame::prop::kSend, frame::prop::kBroadcast};
  s.notifyMessage = messages.send;
  s.cancelCode = frame::kCancelSend;
  // The cancel code is passed on after a delay of 1 millisecond.
  s.cancelDelayMs = 1;
  s.apiMessage = messages.api;
  s.endedCode = frame::kSendEnded;
  return s;
}

class SendWindow : public frame::ModuleWindow {
 public:
  SendWindow(const frame::RegisteredMessages& messages, frame::Messenger& messenger)
      : ModuleWindow(sndWindowSetup(messages), messenger, nullptr), messages_(messages) {}

  SndParams params;
  bool startFailed = false;
  std::string scramblerKey;

  // Creates a small topmost window and centres it on the screen without activating it.
  bool open() {
    if (!create("QLSND32_Send", kCaption, WS_OVERLAPPED, WS_EX_TOPMOST, 200, 80)) return false;
    RECT r;
    GetWindowRect(hwnd(), &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(hwnd(), HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
  }

 protected:
  void started() override {
    // The whole send runs synchronously here. Destroying the window afterwards leads to closing(),
    // which reports the summary.
    sendQueue();
    destroy();
  }

  bool handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT&) override {
    // Until sendQueue has created the host, no message is taken.
    return host_ && host_->handleMessage(msg, wParam, lParam);
  }

  void cancelling() override {
    // A cancel before the host exists does nothing.
    if (host_) host_->cancel();
  }

  // A failed start has no run to report: it only releases the main program.
  void closing() override {
    if (startFailed) return;
    // The run consumed the queue: what was not sent leaves it too.
    clearQueue(params.sendDir);
    if (host_) host_->abortAll();
    link().number(frame::kSendClosing, 0);
    link().lookUpMainAgain();
    // The first line is "-1" if any mail was sent and "0" otherwise. The second line holds the
    // last account and its folder, separated by a comma.
    link().text(frame::kSendSummary, std::string(sentAny_ ? "-1" : "0") + "\r\n" + lastAccount_ + "," + lastAccountDir_);
  }

 private:
  void sendQueue() {
    SendHostSetup setup;
    setup.run.window = hwnd();
    setup.run.link = &link();
    setup.run.messenger = &messenger_;
    setup.run.progressCode = frame::kSendProgress;
    setup.run.passwordTitle = sndTexts().text(kPasswordTitle);
    setup.network.window = hwnd();
    setup.network.apiMessage = messages_.api;
    setup.network.connectMessage = messages_.asyncSmtpConnect;
    setup.network.progDir = params.progDir;
    // Milliseconds become whole seconds. For example, 30000 gives 30, and anything under 1000
    // gives 0.
    setup.network.msgBoxTimeoutSeconds = messenger_.timeoutMs / 1000;
    // The run itself reports the network start (-22011) before every bring-up.
    host_ = std::make_unique<SendHostWin>(setup);
    SendSettings s;
    s.userDir = params.userDir;
    s.sendDir = params.sendDir;
    s.accountsDir = params.userDir + "Accounts\\";
    s.socketStart = params.socketStart;
    s.scramblerKey = scramblerKey;
    const SendSummary summary = runSend(s, *host_);
    writeStepTimesIfAsked();
    sentAny_ = summary.sent > 0;
    lastAccount_ = summary.lastAccount;
    lastAccountDir_ = summary.lastAccountDir;
  }

  const frame::RegisteredMessages& messages_;
  std::unique_ptr<SendHostWin> host_;
  bool sentAny_ = false;
  std::string lastAccount_, lastAccountDir_;
};

int run() {
  frame::Messenger m(frame::LogDialect::Receive);
  m.title = "Quillo - Senden";
  const auto args = frame::argumentsOf(win::rawCommandLine());
  const auto paramFile = parseSndCommandLine(args);

  // Checked before the window exists: a second instance must not close (and so clear) the
  // queue that the first one is sending.
  frame::SingleInstance instance("qlsnd32");
  // A second instance still takes the parameter file, discarding its content, and then only shows
  // the message.
  if (!instance.first()) {
    std::string ignored;
    if (paramFile) frame::takeParameterFile(*paramFile, ignored);
    m.show(frameText(frame::kInternalError) + frameText(frame::kAlreadyRunning), frame::mb::kOk | frame::mb::kCritical);
    return 0;
  }

  const auto messages = frame::RegisteredMessages::registerAll();
  SendWindow window(messages, m);
  // If the window cannot be created, the program ends before Winsock is started or any message
  // loop runs.
  if (!window.open()) return 1;

  WSADATA wsa;
  std::string error;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    // Marked first, so closing() neither clears the queue nor sends a summary for a run that never
    // began.
    window.startFailed = true;
    m.show(frameText(frame::kInternalError) + sndTexts().text(kSmtpInitFailed), frame::mb::kOk | frame::mb::kCritical);
    window.destroy();
    return 1;
  }

  std::string content;
  if (!paramFile) {
    error = frameText(frame::kInvalidParameters);
  } else if (!frame::takeParameterFile(*paramFile, content)) {
    error = frameText(frame::kInternalError) + frameText(frame::kShellFileMissing, *paramFile);
  } else {
    window.params = parseSndParams(content);
    const auto& p = window.params;
    // All three folders are required; the remaining parameters are not checked here.
    if (p.progDir.empty() || p.userDir.empty() || p.sendDir.empty()) error = frameText(frame::kInvalidParameters);
  }
  // The directory change is attempted only when the parameters were accepted.
  if (error.empty() && !frame::changeIntoDirectory(window.params.progDir))
    error = frameText(frame::kChangeDirFailed, withoutBackslash(window.params.progDir));

  int rc = 0;
  if (!error.empty()) {
    window.startFailed = true;
    m.show(frame::withError(sndTexts().text(kStartFailed), error), frame::mb::kOk | frame::mb::kCritical);
    window.destroy();
    rc = 1;
  } else {
    window.link().setTarget(reinterpret_cast<HWND>(window.params.actHwnd));
    // Unattended runs (tests, scripts) log their messages with the automatic answer.
    m.logFile = paramValue(content, "LogFile=");
    window.scramblerKey = frame::readUserIni(window.params.userDir, "ScramblerKey", std::string(kDefaultScramblerKey).c_str());
    // Set before startWork, because sendQueue reads the messenger's timeout when it builds the
    // host.
    m.timeoutMs = frame::msgBoxTimeoutMs(frame::readUserIni(window.params.userDir, "MsgBoxTimeout", "0"));
    window.startWork();
  }
  win::runMessageLoop();
  // Reached after every start that got past window creation, including failed ones.
  WSACleanup();
  return rc;
}

}  // namespace
}  // namespace ql::send

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ql::send::run(); }
