// The windows of qlchk32: the invisible receive window and the mailbox manager window, both
// module windows (they carry the module's properties, take the main program's new window handle
// and its cancel, and release it when they go).
#include <windows.h>

#include <memory>

#include "base/clock.h"
#include "base/random_source.h"
#include "frame/codes.h"
#include "frame/module_window_win.h"
#include "receive/chk_context_win.h"
#include "receive/chk_texts.h"
#include "receive/mailbox/mailbox_window_win.h"
#include "receive/receive_host_win.h"
#include "receive/receive_run.h"

namespace ql::receive {
namespace {

// Every module window of qlchk32 reports on the check message, takes kCancelCheck as its cancel
// with a 10 ms delay, and sends kReceiveEnded on the api message when it goes. Only the property
// list differs between windows.
frame::ModuleWindowSetup chkWindowSetup(const ChkContext& ctx, std::vector<const char*> properties) {
  frame::ModuleWindowSetup s;
  s.properties = std::move(properties);
  s.notifyMessage = ctx.messages.check;
  s.cancelCode = frame::kCancelCheck;
  s.cancelDelayMs = 10;
  s.apiMessage = ctx.messages.api;
  s.endedCode = frame::kReceiveEnded;
  return s;
}

class ReceiveWindow : public frame::ModuleWindow {
 public:
  // The window links to the main program's window given by ActHwnd=. ctx is held by reference, so
  // it must outlive the window.
  explicit ReceiveWindow(ChkContext& ctx)
      : ModuleWindow(chkWindowSetup(ctx, {frame::prop::kCheck, frame::prop::kChecking, frame::prop::kBroadcast}),
                     ctx.messenger, reinterpret_cast<HWND>(ctx.params.actHwnd)),
        ctx_(ctx) {}

 protected:
  // Builds the host from the context and then runs the whole receive before returning. That is why
  // started() can destroy the window right after this call.
  void receive() {
    ctx_.messenger.title = chkTexts().text(kReceiveTitle);
    const auto& p = ctx_.params;
    const bool counting = p.mode == ChkRunMode::CountingReceive;
    ReceiveHostSetup setup;
    setup.run.window = hwnd();
    setup.run.link = &link();
    setup.run.messenger = &ctx_.messenger;
    setup.run.progressCode = frame::kProgress;
    setup.run.passwordTitle = chkTexts().text(kPasswordTitle);
    setup.run.freshTargetCodes = {frame::kRunEnded, frame::kAccountDone};
    setup.network.window = hwnd();
    setup.network.apiMessage = ctx_.messages.api;
    setup.network.connectMessage = ctx_.messages.asyncPopConnect;
    setup.network.progDir = p.progDir;
    setup.network.silent = p.silent != 0;
    // Milliseconds become whole seconds: the default 20000 gives 20, and anything below 1000 gives
    // 0.
    setup.network.msgBoxTimeoutSeconds = ctx_.messenger.timeoutMs / 1000;
    // A counting receive reports to the tray checker that asked through MsgCount=. Otherwise the
    // checker is looked up by its window property.
    setup.checker = counting ? reinterpret_cast<HWND>(p.msgCountHwnd) : frame::findWindowByProperty(frame::prop::kPingla);
    setup.checkMessage = ctx_.messages.check;
    // host_ is read when the callback fires, not when it is made, which is why the callback can be
    // set up before host_ exists.
    setup.network.reportNetworkStart = [this] { host_->notifyText(frame::kNetworkStarting, {}); };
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
    // The clock and random source live only as long as runReceive.
    SystemClock clock;
    SeededRandom random;
    runReceive(s, *host_, clock, random);
  }

  // Nothing that goes wrong in the run may keep the main program waiting: it hears -23011 from
  // the run, or from here, and -19004 when the window goes.
  void started() override {
    try {
      receive();
    } catch (...) {
      // Any exception from the run ends up here. The link looks the main window up again before
      // sending kRunEnded, so a main program that has taken a new window handle is still released.
      link().lookUpMainAgain();
      link().number(frame::kRunEnded, 0);
    }
    // Reached on both paths, so the window goes, and with it the program, whether the run
    // succeeded or threw.
    destroy();
  }

  bool handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT&) override {
    // Until receive() has built the host, every message is reported as not taken.
    return host_ && host_->handleMessage(msg, wParam, lParam);
  }

  void cancelling() override {
    // A cancel that comes before the host exists does nothing.
    if (host_) host_->cancel();
  }

 private:
  ChkContext& ctx_;
  std::unique_ptr<ReceiveHostWin> host_;
};

// Returns 1 when the window cannot be created. Otherwise it starts the window's work and returns
// the message loop's result as the exit code.
int runWindow(frame::ModuleWindow& window, const char* className, const std::string& caption, DWORD style) {
  if (!window.create(className, caption.c_str(), style)) return 1;
  window.startWork();
  return win::runMessageLoop();
}

}  // namespace

int runReceiveWindow(ChkContext& ctx) {
  ReceiveWindow window(ctx);
  // The style is WS_OVERLAPPED alone, and the caption is the Shell prefix without its ';'.
  return runWindow(window, "QLCHK32_Receive", "QLCHK32\\QUILLO", WS_OVERLAPPED);
}

int runMailboxManagerWindow(ChkContext& ctx) {
  // The mailbox manager runs its own window and loop in the mailbox module and gets only the
  // context.
  return mailbox::runMailboxWindow(ctx);
}

}  // namespace ql::receive
