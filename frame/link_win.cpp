/*
 * Finds module windows by properties set to 1, and sends them numeric or WM_COPYDATA text
 * notifications, or posts broadcasts to windows carrying the broadcast property.
 */
#include "frame/link_win.h"

#include <vector>

#include "frame/codes.h"
#include "frame/copydata.h"

namespace ql::frame {

RegisteredMessages RegisteredMessages::registerAll() {
  RegisteredMessages m;
  // The same name gives the same id in every process, so all modules agree on these messages; 0
  // means the registration failed.
  m.api = RegisterWindowMessageA(msg::kApi);
  m.check = RegisterWindowMessageA(msg::kCheck);
  m.send = RegisterWindowMessageA(msg::kSend);
  m.asyncPopConnect = RegisterWindowMessageA(msg::kAsyncPopConnect);
  m.asyncSmtpConnect = RegisterWindowMessageA(msg::kAsyncSmtpConnect);
  return m;
}

bool hasProperty(HWND hwnd, const char* property) {
  // Only the value exactly 1 counts; a property holding anything else is no match.
  return reinterpret_cast<INT_PTR>(GetPropA(hwnd, property)) == 1;
}

void setProperty(HWND hwnd, const char* property) {
  SetPropA(hwnd, property, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1)));
}

void removeProperty(HWND hwnd, const char* property) { RemovePropA(hwnd, property); }

namespace {

struct Search {
  const char* property;
  std::vector<HWND> found;
  bool all;
};

BOOL CALLBACK collect(HWND hwnd, LPARAM lParam) {
  auto* s = reinterpret_cast<Search*>(lParam);
  if (hasProperty(hwnd, s->property)) {
    s->found.push_back(hwnd);
    // FALSE stops EnumWindows at the first match when a single window is wanted.
    if (!s->all) return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND findWindowByProperty(const char* property) {
  Search s{property, {}, false};
  EnumWindows(&collect, reinterpret_cast<LPARAM>(&s));
  return s.found.empty() ? nullptr : s.found.front();
}

void broadcast(UINT message, int code, LPARAM lParam, HWND except) {
  Search s{prop::kBroadcast, {}, true};
  EnumWindows(&collect, reinterpret_cast<LPARAM>(&s));
  // Posted, so the broadcaster does not wait on receivers.
  for (HWND hwnd : s.found)
    if (hwnd != except) PostMessageA(hwnd, message, static_cast<WPARAM>(code), lParam);
}

LRESULT notifyNumber(HWND target, UINT message, int code, LPARAM value) {
  if (!target) return 0;
  return SendMessageA(target, message, static_cast<WPARAM>(code), value);
}

void notifyText(HWND target, UINT message, int code, const std::string& ansiText) {
  if (!target) return;
  std::string bytes = copyDataBytes(ansiText);
  COPYDATASTRUCT cds{};
  // A negative code is sign-extended into dwData.
  cds.dwData = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(code));
  cds.cbData = static_cast<DWORD>(bytes.size());
  cds.lpData = bytes.data();
  // SendMessageA returns only after the receiver is done, so `bytes` stays valid while it reads;
  // wParam carries the notification message instead of a window.
  SendMessageA(target, WM_COPYDATA, static_cast<WPARAM>(message), reinterpret_cast<LPARAM>(&cds));
}

LRESULT MainLink::number(int code, LPARAM value) const { return notifyNumber(target_, message_, code, value); }

void MainLink::text(int code, const std::string& ansiText) const { notifyText(target_, message_, code, ansiText); }

}  // namespace ql::frame
