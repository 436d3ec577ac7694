#pragma once
// Stand-ins the subclassing and event tests share: handler objects that live on the test's
// stack and record their calls, and a window whose own procedure records one message.
#include <windows.h>

#include <string>
#include <vector>

#include "qldcls32.h"
#include "win/message_window_win.h"

namespace ql::win::testing {

// An automation object on the test's stack: counted references (never deleted) and no type
// information.
template <class Interface>
class StackObject : public Interface {
 public:
  long refs = 1;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

 protected:
  // QueryInterface for IUnknown, IDispatch and `own`.
  HRESULT answer(REFIID iid, REFIID own, void** out) {
    const bool known = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, own);
    *out = known ? static_cast<Interface*>(this) : nullptr;
    if (known) AddRef();
    return known ? S_OK : E_NOINTERFACE;
  }
};

class RecordingHandler : public StackObject<ISubclass> {
 public:
  RecordingHandler(std::string name, std::vector<std::string>& log, EMsgResponse response, LONG_PTR result)
      : name_(std::move(name)), log_(log), response_(response), result_(result) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return answer(iid, __uuidof(ISubclass), out);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_MsgResponse(EMsgResponse* r) override {
    *r = response_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_MsgResponse(EMsgResponse r) override {
    response_ = r;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE WindowProc(LONG, LONG msg, LONG_PTR, LONG_PTR, LONG_PTR* result) override {
    log_.push_back(name_ + ":" + std::to_string(msg));
    *result = result_;
    return S_OK;
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  EMsgResponse response_;
  LONG_PTR result_;
};

// The message the window's own procedure answers: it logs "old" and returns 7.
inline constexpr UINT kLoggedMessage = WM_APP + 5;

class LoggingWindow : public ql::win::MessageWindow {
 public:
  explicit LoggingWindow(std::vector<std::string>& log) : log_(log) {
    create("QlSubclassTestWindow", "Subclass", WS_OVERLAPPEDWINDOW);
  }

 protected:
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kLoggedMessage) {
      log_.push_back("old");
      return 7;
    }
    return defaultProc(msg, wParam, lParam);
  }

 private:
  std::vector<std::string>& log_;
};

}  // namespace ql::win::testing
