#include "transport/dialup_host_win.h"

#include "frame/codes.h"
#include "frame/link_win.h"
#include "win/message_window_win.h"
#include "win/process_win.h"

namespace ql::transport {
namespace {

// An answer posted just before the dial-up module ended still arrives within this time.
constexpr DWORD kLateAnswerMs = 2000;
// How long a cancel waits for a dial-up module that has not shown its window yet.
constexpr DWORD kCancelFindWindowMs = 5000;
// How long a hung dial-up module may hold up the cancel request.
constexpr UINT kCancelSendTimeoutMs = 5000;

bool isDialupAnswer(int code) { return code <= frame::kNetUp && code >= frame::kNetFailedSeeHelp; }

}  // namespace

DialupHostWin::DialupHostWin(UINT apiMessage, std::function<void()> report)
    : apiMessage_(apiMessage), report_(std::move(report)) {}

DialupHostWin::~DialupHostWin() {
  if (process_) CloseHandle(process_);
}

void DialupHostWin::reportNetworkStart() {
  if (report_) report_();
}

bool DialupHostWin::startDialup(const DialupCommand& command, std::string& systemError) {
  HANDLE process = win::startProgram(command.program, command.arguments, SW_SHOWNOACTIVATE);
  if (!process) {
    systemError = win::systemErrorText(GetLastError());
    return false;
  }
  if (process_) CloseHandle(process_);
  process_ = process;
  return true;
}

bool DialupHostWin::takeAnswer(int code) {
  if (!waiting_ || !isDialupAnswer(code)) return false;
  if (!answer_) answer_ = code;
  return true;
}

int DialupHostWin::waitForDialupAnswer() {
  answer_.reset();
  cancelRequested_ = false;
  waiting_ = true;
  // A dial-up module that ends without an answer would leave the run waiting for ever: its end
  // counts as a failed start once a late answer has had time to arrive.
  DWORD endedAt = 0;
  win::pumpUntil([&] {
    if (answer_ || cancelRequested_) return true;
    if (process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
      if (endedAt == 0) endedAt = GetTickCount() | 1;
      if (GetTickCount() - endedAt >= kLateAnswerMs) return true;
    }
    return false;
  });
  MSG peek;
  const bool quit = PeekMessageA(&peek, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
  waiting_ = false;
  if (answer_) return *answer_;
  if (cancelRequested_ || quit) {
    // A cancel right after the start may come before the dial-up module has its window: wait
    // for it a little, or it would go on to dial.
    HWND dialup = nullptr;
    win::pumpUntil([&] {
      dialup = frame::findWindowByProperty(frame::prop::kInet);
      return dialup != nullptr || !process_ || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
    }, kCancelFindWindowMs);
    if (dialup) {
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(dialup, apiMessage_, static_cast<WPARAM>(frame::kNetCancelled), 0, SMTO_ABORTIFHUNG,
                          kCancelSendTimeoutMs, &ignored);
    }
    return frame::kNetCancelled;
  }
  return frame::kNetFailedSeeHelp;
}

}  // namespace ql::transport
