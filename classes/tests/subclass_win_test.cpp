/*
 * Tests message subclassing through attachMessage and detachMessage. Handlers attached to one
 * message run in attachment order, the window's old procedure runs before or after them as their
 * responses ask, and every other message bypasses them. The bookkeeping lives in window properties
 * named from the handle's decimal value, and the original window procedure comes back once the
 * last attachment on the window is removed. The four error cases and the calls a handler can make
 * during dispatch, currentMessage and callOldWindowProc, are checked as well.
 */
#include "classes/subclass_win.h"

#include <gtest/gtest.h>

#include "classes/tests/test_handler_win.h"
#include "win/message_window_win.h"

namespace {

using ql::win::testing::LoggingWindow;
using ql::win::testing::RecordingHandler;
constexpr UINT kMsg = ql::win::testing::kLoggedMessage;

// Counts the window's properties: the counter's address goes in as the lParam and comes back as
// the callback's last argument.
int propertyCount(HWND hwnd) {
  int n = 0;
  EnumPropsExA(
      hwnd, [](HWND, LPSTR, HANDLE, ULONG_PTR p) -> BOOL { ++*reinterpret_cast<int*>(p); return TRUE; },
      reinterpret_cast<LPARAM>(&n));
  return n;
}

// The handle as a decimal number, the form in which it appears inside the property names.
std::string h(HWND hwnd) { return std::to_string(reinterpret_cast<ULONG_PTR>(hwnd)); }

TEST(Subclass, DispatchOrderFollowsTheFirstAndLastResponse) {
  const std::string m = std::to_string(kMsg);
  struct Case {
    std::vector<EMsgResponse> responses;
    std::vector<std::string> calls;
    LRESULT result;
  };
  // Handler i answers i+1 and the old procedure answers 7. The first handler's response decides
  // whether "old" runs before the handlers (emrPreprocess), and the last handler's response
  // decides whether it runs after them (emrPostProcess). The result is whatever ran last: for
  // example, {emrPreprocess, emrConsume} logs old, h1, h2 and returns 2.
  const Case cases[] = {
      {{emrPreprocess, emrConsume}, {"old", "h1:" + m, "h2:" + m}, 2},
      {{emrPreprocess, emrPostProcess}, {"old", "h1:" + m, "h2:" + m, "old"}, 7},
      {{emrConsume, emrPostProcess}, {"h1:" + m, "h2:" + m, "old"}, 7},
      {{emrConsume, emrConsume}, {"h1:" + m, "h2:" + m}, 2},
      {{emrPostProcess}, {"h1:" + m, "old"}, 7},
      {{emrPreprocess}, {"old", "h1:" + m}, 1},
      {{emrConsume}, {"h1:" + m}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    LoggingWindow window(log);
    std::vector<std::unique_ptr<RecordingHandler>> handlers;
    for (std::size_t i = 0; i < c.responses.size(); ++i) {
      handlers.push_back(std::make_unique<RecordingHandler>("h" + std::to_string(i + 1), log, c.responses[i],
                                                            static_cast<LONG_PTR>(i + 1)));
      ASSERT_EQ(ql::classes::attachMessage(handlers.back().get(), window.hwnd(), kMsg), S_OK);
    }
    // The streamed size of the expected log tells a failing case apart from the others.
    EXPECT_EQ(SendMessageA(window.hwnd(), kMsg, 0, 0), c.result) << c.calls.size();
    EXPECT_EQ(log, c.calls);
    // other messages go to the old procedure untouched
    log.clear();
    // The logging window does not record WM_NULL, so an empty log shows that no handler saw it
    // either.
    SendMessageA(window.hwnd(), WM_NULL, 0, 0);
    EXPECT_TRUE(log.empty());
    // Every attachment of this iteration is removed before its handlers and window go out of
    // scope.
    for (auto& handler : handlers) ql::classes::detachMessage(handler.get(), window.hwnd(), kMsg);
  }
}

TEST(Subclass, BookkeepingLivesInPropertiesAndGoesWithTheLastHandler) {
  std::vector<std::string> log;
  LoggingWindow window(log);
  HWND hwnd = window.hwnd();
  const LONG_PTR original = GetWindowLongPtrA(hwnd, GWLP_WNDPROC);
  const int propsBefore = propertyCount(hwnd);
  RecordingHandler first("h1", log, emrConsume, 1), second("h2", log, emrConsume, 2), other("h3", log, emrConsume, 3);
  ASSERT_EQ(ql::classes::attachMessage(&first, hwnd, kMsg), S_OK);
  ASSERT_EQ(ql::classes::attachMessage(&second, hwnd, kMsg), S_OK);
  ASSERT_EQ(ql::classes::attachMessage(&other, hwnd, WM_APP + 6), S_OK);
  const std::string m = std::to_string(kMsg);
  EXPECT_NE(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), original);
  // The property named by the bare handle holds the original procedure. The handle plus "C" counts
  // all attachments on the window, three here over two messages. "C<msg>#<hwnd>" counts the
  // handlers of one message, and "<n>#<msg>#<hwnd>" holds its n-th handler, numbered from 1.
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(GetPropA(hwnd, h(hwnd).c_str())), original);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(GetPropA(hwnd, (h(hwnd) + "C").c_str())), 3u);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(GetPropA(hwnd, ("C" + m + "#" + h(hwnd)).c_str())), 2u);
  EXPECT_EQ(GetPropA(hwnd, ("1#" + m + "#" + h(hwnd)).c_str()), static_cast<ISubclass*>(&first));
  EXPECT_EQ(GetPropA(hwnd, ("2#" + m + "#" + h(hwnd)).c_str()), static_cast<ISubclass*>(&second));
  EXPECT_EQ(first.refs, 2);  // held while attached

  // the later handler moves up
  ASSERT_EQ(ql::classes::detachMessage(&first, hwnd, kMsg), S_OK);
  EXPECT_EQ(first.refs, 1);
  // Slot 2 is emptied rather than left holding a copy, so the numbered slots stay contiguous from
  // 1, and the message now returns h2's answer of 2.
  EXPECT_EQ(GetPropA(hwnd, ("1#" + m + "#" + h(hwnd)).c_str()), static_cast<ISubclass*>(&second));
  EXPECT_EQ(GetPropA(hwnd, ("2#" + m + "#" + h(hwnd)).c_str()), nullptr);
  EXPECT_EQ(SendMessageA(hwnd, kMsg, 0, 0), 2);
  ASSERT_EQ(ql::classes::detachMessage(&second, hwnd, kMsg), S_OK);
  EXPECT_EQ(SendMessageA(hwnd, kMsg, 0, 0), 7);  // no handlers left for it
  EXPECT_NE(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), original);  // still one attachment
  ASSERT_EQ(ql::classes::detachMessage(&other, hwnd, WM_APP + 6), S_OK);
  // Only when the third and last attachment goes does the original procedure return and every
  // added property disappear.
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), original);
  EXPECT_EQ(propertyCount(hwnd), propsBefore);
}

TEST(Subclass, TheFourErrors) {
  std::vector<std::string> log;
  RecordingHandler handler("h1", log, emrConsume, 1);
  // a window that is gone
  HWND gone;
  {
    LoggingWindow window(log);
    gone = window.hwnd();
  }
  // Each error is compared with the code built here; subclassErrorText at the end maps the
  // destroyed-window code to "Invalid window".
  EXPECT_EQ(ql::classes::attachMessage(&handler, gone, kMsg), static_cast<HRESULT>(0x80040000u | 13083u));
  // a window of another process: the desktop belongs to Wine's explorer
  DWORD pid = 0;
  GetWindowThreadProcessId(GetDesktopWindow(), &pid);
  // This case only tests something if the desktop window belongs to another process.
  ASSERT_NE(pid, GetCurrentProcessId());
  EXPECT_EQ(ql::classes::attachMessage(&handler, GetDesktopWindow(), kMsg), static_cast<HRESULT>(0x80040000u | 13084u));
  // the same object twice on one message
  LoggingWindow window(log);
  ASSERT_EQ(ql::classes::attachMessage(&handler, window.hwnd(), kMsg), S_OK);
  // The same object on the same message is refused, while the same object on a different message
  // is accepted.
  EXPECT_EQ(ql::classes::attachMessage(&handler, window.hwnd(), kMsg), static_cast<HRESULT>(0x80040000u | 13082u));
  EXPECT_EQ(ql::classes::attachMessage(&handler, window.hwnd(), kMsg + 1), S_OK);  // another message is fine
  ql::classes::detachMessage(&handler, window.hwnd(), kMsg);
  ql::classes::detachMessage(&handler, window.hwnd(), kMsg + 1);
  // the window procedure cannot be replaced: nothing is left behind
  const int props = propertyCount(window.hwnd());
  // setWindowProcReplacer swaps the function that installs the new window procedure and returns
  // the previous one, which is put back right after so that later attaches install the real
  // procedure. This replacement fails by returning 0 with an error set.
  auto previous = ql::classes::detail::setWindowProcReplacer([](HWND, LONG_PTR) -> LONG_PTR {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  });
  EXPECT_EQ(ql::classes::attachMessage(&handler, window.hwnd(), kMsg), static_cast<HRESULT>(0x80040000u | 13081u));
  ql::classes::detail::setWindowProcReplacer(previous);
  // The failed attach leaves no property behind and gives back the reference it took, so refs is 1
  // again.
  EXPECT_EQ(propertyCount(window.hwnd()), props);
  EXPECT_EQ(handler.refs, 1);
  EXPECT_STREQ(ql::classes::subclassErrorText(static_cast<HRESULT>(0x80040000u | 13083u)), "Invalid window");
}

TEST(Subclass, CurrentMessageAndOldProcedureDuringDispatch) {
  std::vector<std::string> log;
  LoggingWindow window(log);
  struct Probe : RecordingHandler {
    using RecordingHandler::RecordingHandler;
    // During dispatch the handler sees the message being handled and can run the old procedure
    // itself. The old procedure's 7 plus 100 gives the 107 that SendMessageA returns, and because
    // the response is emrConsume, the old procedure runs only through this call.
    HRESULT STDMETHODCALLTYPE WindowProc(LONG hwnd, LONG msg, LONG_PTR w, LONG_PTR l, LONG_PTR* result) override {
      seen = ql::classes::currentMessage();
      *result = ql::classes::callOldWindowProc(reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd)),
                                               static_cast<UINT>(msg), static_cast<WPARAM>(w), l) + 100;
      return S_OK;
    }
    UINT seen = 0;
  } probe("p", log, emrConsume, 0);
  ASSERT_EQ(ql::classes::attachMessage(&probe, window.hwnd(), kMsg), S_OK);
  EXPECT_EQ(SendMessageA(window.hwnd(), kMsg, 0, 0), 107);
  EXPECT_EQ(probe.seen, kMsg);
  // Outside any dispatch, currentMessage reports 0.
  EXPECT_EQ(ql::classes::currentMessage(), 0u);
  ql::classes::detachMessage(&probe, window.hwnd(), kMsg);
}

}  // namespace
