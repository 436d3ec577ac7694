// The windows of qlchk32: the invisible receive window and the mailbox manager window. Both carry
// the module's window properties for their whole life, take the main program's new window
// handle and a cancel request, and release the main program when they go.
#include <windows.h>

#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/random_source.h"
#include "base/text.h"
#include "frame/codes.h"
#include "frame/frame_texts.h"
#include "receive/chk_context.h"
#include "receive/chk_texts.h"
#include "receive/receive_host_win.h"
#include "receive/receive_run.h"
#include "win/message_window_win.h"

namespace ql::receive {
namespace {

constexpr UINT kStartRun = WM_APP + 1;
constexpr UINT_PTR kCancelTimer = 1;

class ChkWindow : public win::MessageWindow {
 public:
  explicit ChkWindow(ChkContext& ctx)
      : ctx_(ctx), link_(ctx.messages.check, reinterpret_cast<HWND>(ctx.params.actHwnd)) {}

 protected:
  virtual void started() {}
  virtual void cancelled() {}

  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    const auto& m = ctx_.messages;
    if (msg == WM_CREATE) {
      for (const char* p : properties()) frame::setProperty(hwnd(), p);
      ctx_.messenger.owner = hwnd();
      PostMessageA(hwnd(), kStartRun, 0, 0);
      return 0;
    }
    if (msg == kStartRun) {
      started();
      return 0;
    }
    if (msg == m.check && frame::codeFromWParam(wParam) == frame::kCancelCheck) {
      // never cancel inside the sender's call: a short timer does it
      SetTimer(hwnd(), kCancelTimer, 10, nullptr);
      return 0;
    }
    if (msg == m.api && frame::codeFromWParam(wParam) == frame::kNewMainWindow) {
      link_.setTarget(reinterpret_cast<HWND>(lParam));
      return 0;
    }
    if (msg == WM_TIMER && wParam == kCancelTimer) {
      KillTimer(hwnd(), kCancelTimer);
      cancelled_ = true;
      ctx_.messenger.quiet = true;
      cancelled();
      return 0;
    }
    if (msg == WM_DESTROY) {
      for (const char* p : properties()) frame::removeProperty(hwnd(), p);
      frame::broadcast(m.api, frame::kReceiveEnded, 0, hwnd());
      PostQuitMessage(0);
      return 0;
    }
    return defaultProc(msg, wParam, lParam);
  }

  virtual std::vector<const char*> properties() const = 0;

  ChkContext& ctx_;
  frame::MainLink link_;
  bool cancelled_ = false;
};

class ReceiveWindow : public ChkWindow {
 public:
  using ChkWindow::ChkWindow;

 protected:
  std::vector<const char*> properties() const override {
    return {frame::prop::kCheck, frame::prop::kChecking, frame::prop::kBroadcast};
  }

  void started() override {
    ctx_.messenger.title = chkTexts().text(kReceiveTitle);
    const auto& p = ctx_.params;
    const bool counting = p.mode == frame::ChkRunMode::CountingReceive;
    ReceiveHostSetup setup;
    setup.window = hwnd();
    setup.messages = ctx_.messages;
    setup.link = &link_;
    setup.checker = counting ? reinterpret_cast<HWND>(p.msgCountHwnd) : frame::findWindowByProperty(frame::prop::kPingla);
    setup.messenger = &ctx_.messenger;
    setup.progDir = p.progDir;
    setup.silent = p.silent != 0;
    host_ = std::make_unique<ReceiveHostWin>(setup);

    ReceiveSettings s;
    s.counting = counting;
    s.askMode = p.msgCountAskMode;
    s.check = p.check;
    s.userDir = p.userDir;
    s.tempDir = p.tempDir;
    s.accountsDir = ctx_.accountsDir;
    s.attachDir = ctx_.attachDir;
    s.socketStart = p.socketStart;
    s.freeOnly = p.freeOnly;
    s.keepTempFiles = ctx_.keepTempFiles;
    s.scramblerKey = ctx_.scramblerKey;
    SystemClock clock;
    SeededRandom random;
    runReceive(s, *host_, clock, random);
    link_.lookUpMainAgain();
    destroy();
  }

  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (host_ && host_->handleMessage(msg, wParam, lParam)) return 0;
    return ChkWindow::onMessage(msg, wParam, lParam);
  }

  void cancelled() override {
    if (host_) host_->cancel();
  }

 private:
  std::unique_ptr<ReceiveHostWin> host_;
};

// The mailbox manager's window; its lists of server mails come with the POP3 work.
class MailboxManagerWindow : public ChkWindow {
 public:
  using ChkWindow::ChkWindow;

 protected:
  std::vector<const char*> properties() const override { return {frame::prop::kCheck, frame::prop::kBroadcast}; }
  void started() override { ctx_.messenger.title = chkTexts().text(kManagerCaption); }
};

int runWindow(ChkWindow& window, const char* className, const std::string& caption, DWORD style) {
  if (!window.create(className, caption.c_str(), style)) return 1;
  return win::runMessageLoop();
}

}  // namespace

int runReceiveWindow(ChkContext& ctx) {
  ReceiveWindow window(ctx);
  return runWindow(window, "QLCHK32_Receive", "QLCHK32\\QUILLO", WS_OVERLAPPED);
}

int runMailboxManagerWindow(ChkContext& ctx) {
  MailboxManagerWindow window(ctx);
  return runWindow(window, "QLCHK32_MailboxManager", chkTexts().text(kManagerCaption), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
}

}  // namespace ql::receive
