#pragma once
// What every automation class of a server DLL shares: reference counting, IDispatch over the
// type library embedded in the DLL that holds the class, and raising errors with a source and
// description.
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <initializer_list>
#include <new>
#include <string>

#include "win/com/bstr_win.h"

namespace ql::win::com {

// Objects alive in this module, for DllCanUnloadNow.
extern std::atomic<long> liveObjects;

// The DLL this code is linked into.
HMODULE thisModule();

// The type information of one interface of the library's own type library.
ITypeInfo* typeInfo(REFGUID iid);

// Sets the thread's error information and returns `error`.
HRESULT raise(HRESULT error, const std::string& source, const std::string& description);

// A heap object behind `Interface` that deletes itself with its last reference and counts in
// liveObjects while it lives.
template <class Interface>
class CountedObject : public Interface {
 public:
  CountedObject() { ++liveObjects; }
  virtual ~CountedObject() { --liveObjects; }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

 protected:
  // QueryInterface answering IUnknown and `also` with this object as `Interface`.
  HRESULT answer(REFIID iid, std::initializer_list<const IID*> also, void** out) {
    if (!out) return E_POINTER;
    bool known = IsEqualIID(iid, IID_IUnknown);
    for (const IID* other : also) known = known || IsEqualIID(iid, *other);
    *out = known ? static_cast<Interface*>(this) : nullptr;
    if (!known) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  std::atomic<long> refs_{1};
};

template <class Interface>
class DispatchObject : public CountedObject<Interface> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return this->answer(iid, {&IID_IDispatch, &__uuidof(Interface)}, out);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* ti = typeInfo(__uuidof(Interface));
    if (!ti) return TYPE_E_ELEMENTNOTFOUND;
    ti->AddRef();
    *info = ti;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    ITypeInfo* ti = typeInfo(__uuidof(Interface));
    return ti ? DispGetIDsOfNames(ti, names, count, ids) : E_UNEXPECTED;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    ITypeInfo* ti = typeInfo(__uuidof(Interface));
    if (!ti) return E_UNEXPECTED;
    return DispInvoke(static_cast<Interface*>(this), ti, id, flags, params, result, exception, argError);
  }
};

// A new `Object` asked for as `iid`: what a class factory's CreateInstance does.
template <class Object>
HRESULT createInstance(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* object = new (std::nothrow) Object;
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

}  // namespace ql::win::com
