/*
 * Lets ISubclass handler objects hook single messages of windows in this process. The bookkeeping
 * lives in window properties named from the handle: the saved original procedure, an attachment
 * count per window, a count per message, and the handlers numbered from 1. The first attachment on
 * a window installs subclassedProc, and the last detachment puts the saved procedure back. Each
 * stored handler holds a reference taken at attach time and released at detach time.
 */
#include "classes/subclass_win.h"

#include <string>
#include <vector>

namespace ql::classes {
namespace {

// The message being handed to handlers, read by currentMessage. It is saved and restored around
// nested dispatches and is 0 outside any dispatch.
thread_local UINT dispatching = 0;

LONG_PTR replaceWithSetWindowLong(HWND hwnd, LONG_PTR proc) { return SetWindowLongPtrA(hwnd, GWLP_WNDPROC, proc); }
// Can be swapped through detail::setWindowProcReplacer; the default sets GWLP_WNDPROC.
detail::ReplaceWindowProc replaceWindowProc = &replaceWithSetWindowLong;

std::string num(unsigned long long v) { return std::to_string(v); }
std::string handleText(HWND hwnd) { return num(reinterpret_cast<ULONG_PTR>(hwnd)); }

// Property names: "h" = previous procedure, "h"&"C" = attachments of the window,
// "C"&m&"#"&h = handlers of message m, i&"#"&m&"#"&h = the i-th handler (from 1).
std::string oldProcName(HWND hwnd) { return handleText(hwnd); }
std::string windowCountName(HWND hwnd) { return handleText(hwnd) + "C"; }
std::string messageCountName(HWND hwnd, UINT msg) {
  std::string name = "C";  // appended, not "C" + ...: GCC 12 warns wrongly about that for i686
  name += num(msg);
  name += '#';
  name += handleText(hwnd);
  return name;
}
// For handle 1234 and message 15, the count is "C15#1234", the second handler is "2#15#1234" and
// the window's count is "1234C".
std::string handlerName(HWND hwnd, UINT msg, std::size_t i) {
  return num(i) + "#" + num(msg) + "#" + handleText(hwnd);
}

ULONG_PTR getNumber(HWND hwnd, const std::string& name) {
  return reinterpret_cast<ULONG_PTR>(GetPropA(hwnd, name.c_str()));
}
// Zero removes the property. GetPropA returns null for a missing property, so zero and absent read
// the same.
void setNumber(HWND hwnd, const std::string& name, ULONG_PTR value) {
  if (value == 0)
    RemovePropA(hwnd, name.c_str());
  else
    SetPropA(hwnd, name.c_str(), reinterpret_cast<HANDLE>(value));
}

ISubclass* handlerAt(HWND hwnd, UINT msg, std::size_t i) {
  return static_cast<ISubclass*>(GetPropA(hwnd, handlerName(hwnd, msg, i).c_str()));
}

WNDPROC oldProc(HWND hwnd) { return reinterpret_cast<WNDPROC>(GetPropA(hwnd, oldProcName(hwnd).c_str())); }

// Without a saved procedure, falls back to DefWindowProcA.
LRESULT callOld(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC old = oldProc(hwnd);
  return old ? CallWindowProcA(old, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

EMsgResponse responseOf(ISubclass* handler) {
  EMsgResponse r = emrPostProcess;
  // A handler that fails to report its response counts as post-processing.
  if (FAILED(handler->get_MsgResponse(&r))) r = emrPostProcess;
  return r;
}

LRESULT CALLBACK subclassedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const std::size_t n = getNumber(hwnd, messageCountName(hwnd, msg));
  // Messages with no handler attached go straight to the original procedure.
  if (n == 0) return callOld(hwnd, msg, wParam, lParam);
  // A handler may detach (itself or others) while it runs: work on a held copy of the list.
  std::vector<ISubclass*> handlers;
  for (std::size_t i = 1; i <= n; ++i) {
    if (ISubclass* h = handlerAt(hwnd, msg, i)) {
      h->AddRef();
      handlers.push_back(h);
    }
  }
  const UINT outer = dispatching;
  dispatching = msg;
  LRESULT result = 0;
  // The first handler's response decides whether the original procedure runs before the handlers.
  if (!handlers.empty() && responseOf(handlers.front()) == emrPreprocess)
    result = callOld(hwnd, msg, wParam, lParam);
  // Each handler that succeeds overwrites the result, so the last successful one wins unless
  // post-processing below replaces it.
  for (ISubclass* h : handlers) {
    LONG_PTR r = 0;
    if (SUCCEEDED(h->WindowProc(static_cast<long>(reinterpret_cast<LONG_PTR>(hwnd)), static_cast<long>(msg),
                                static_cast<LONG_PTR>(wParam), static_cast<LONG_PTR>(lParam), &r)))
      result = static_cast<LRESULT>(r);
  }
  // The last handler may have chosen its response while it ran.
  if (!handlers.empty() && responseOf(handlers.back()) == emrPostProcess)
    result = callOld(hwnd, msg, wParam, lParam);
  dispatching = outer;
  // Drops the references taken while building the copy.
  for (ISubclass* h : handlers) h->Release();
  return result;
}

}  // namespace

const char* subclassErrorText(HRESULT error) {
  switch (error) {
    case kErrCantSubclass: return "Can't subclass window";
    case kErrAlreadyHandled: return "Message already handled by another class";
    case kErrInvalidWindow: return "Invalid window";
    case kErrExternalWindow: return "Can't modify external window";
    default: return "";
  }
}

HRESULT attachMessage(ISubclass* handler, HWND hwnd, UINT msg) {
  if (!handler) return E_POINTER;
  if (!hwnd || !IsWindow(hwnd)) return kErrInvalidWindow;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // The replacement procedure lives in this process, so windows of other processes are refused.
  if (pid != GetCurrentProcessId()) return kErrExternalWindow;
  const std::string countName = messageCountName(hwnd, msg);
  const std::size_t n = getNumber(hwnd, countName);
  for (std::size_t i = 1; i <= n; ++i)
    if (handlerAt(hwnd, msg, i) == handler) return kErrAlreadyHandled;
  const ULONG_PTR attachments = getNumber(hwnd, windowCountName(hwnd));
  // The first attachment on this window swaps the procedure. The error is cleared first because a
  // previous procedure of 0 counts as a failure only when an error is set.
  if (attachments == 0) {
    SetLastError(0);
    LONG_PTR old = replaceWindowProc(hwnd, reinterpret_cast<LONG_PTR>(&subclassedProc));
    if (old == 0 && GetLastError() != 0) return kErrCantSubclass;
    SetPropA(hwnd, oldProcName(hwnd).c_str(), reinterpret_cast<HANDLE>(old));
  }
  handler->AddRef();
  // Appended as handler n+1, so dispatch order is attachment order.
  SetPropA(hwnd, handlerName(hwnd, msg, n + 1).c_str(), handler);
  setNumber(hwnd, countName, n + 1);
  setNumber(hwnd, windowCountName(hwnd), attachments + 1);
  return S_OK;
}

HRESULT detachMessage(ISubclass* handler, HWND hwnd, UINT msg) {
  if (!hwnd || !IsWindow(hwnd)) return kErrInvalidWindow;
  const std::string countName = messageCountName(hwnd, msg);
  const std::size_t n = getNumber(hwnd, countName);
  std::size_t at = 0;
  for (std::size_t i = 1; i <= n && !at; ++i)
    if (handlerAt(hwnd, msg, i) == handler) at = i;
  // A handler that is not attached is left alone and S_OK returned.
  if (!at) return S_OK;
  // Shifts later handlers down to keep the numbering contiguous. Detaching 2 of 3 copies 3 into
  // slot 2, then removes slot 3.
  for (std::size_t i = at; i < n; ++i)
    SetPropA(hwnd, handlerName(hwnd, msg, i).c_str(), handlerAt(hwnd, msg, i + 1));
  RemovePropA(hwnd, handlerName(hwnd, msg, n).c_str());
  setNumber(hwnd, countName, n - 1);
  const ULONG_PTR attachments = getNumber(hwnd, windowCountName(hwnd)) - 1;
  setNumber(hwnd, windowCountName(hwnd), attachments);
  // With the last attachment on the window gone, the original procedure is restored and its
  // property removed.
  if (attachments == 0) {
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc(hwnd)));
    RemovePropA(hwnd, oldProcName(hwnd).c_str());
  }
  // Releases the reference taken by attachMessage.
  handler->Release();
  return S_OK;
}

UINT currentMessage() { return dispatching; }

// Null restores the default replacer. The previous replacer is returned so the caller can put it
// back.
detail::ReplaceWindowProc detail::setWindowProcReplacer(ReplaceWindowProc replacer) {
  ReplaceWindowProc previous = replaceWindowProc;
  replaceWindowProc = replacer ? replacer : &replaceWithSetWindowLong;
  return previous;
}

LRESULT callOldWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return callOld(hwnd, msg, wParam, lParam);
}

}  // namespace ql::classes
