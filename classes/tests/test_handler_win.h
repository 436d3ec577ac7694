#pragma once
// A handler object for the subclassing service that records its calls in a shared log.
#include <windows.h>

#include <string>
#include <vector>

#include "qldcls32.h"

namespace ql::classes::testing {

class RecordingHandler : public ISubclass {
 public:
  RecordingHandler(std::string name, std::vector<std::string>& log, EMsgResponse response, LONG_PTR result)
      : name_(std::move(name)), log_(log), response_(response), result_(result) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, __uuidof(ISubclass))) {
      *out = static_cast<ISubclass*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }  // lives on the stack
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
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

  long refs = 1;

 private:
  std::string name_;
  std::vector<std::string>& log_;
  EMsgResponse response_;
  LONG_PTR result_;
};

}  // namespace ql::classes::testing
