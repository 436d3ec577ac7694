// The windows of qlchk32: the invisible receive window and the mailbox manager window. Both carry
// the module's window properties for their whole life, take the main program's new window
// handle and a cancel request, and release the main program when they go.
#include <windows.h>

#include <vector>

#include "base/text.h"
#include "frame/codes.h"
#include "frame/frame_texts.h"
#include "receive/chk_context.h"
#include "receive/chk_texts.h"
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
    link_.number(frame::kRunStarts, 0);
    bool anyAccount = false;
    for (const auto& name : split(ctx_.params.check, ','))
      anyAccount = anyAccount || !trim(name).empty();
    if (!anyAccount) {
      endRun(0);
      ctx_.messenger.show(frame::frameTexts().text(frame::kInternalError) + chkTexts().text(kNoAccounts),
                          frame::mb::kOk | frame::mb::kCritical);
    } else {
      // Receiving from the accounts is not built yet: the run ends having done nothing.
      endRun(0);
    }
    destroy();
  }

 private:
  void endRun(LPARAM result) {
    link_.lookUpMainAgain();
    link_.number(frame::kRunEnded, result);
  }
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
