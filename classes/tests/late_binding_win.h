#pragma once
// Calling automation objects as a script does: names resolved with GetIDsOfNames, arguments
// packed as variants (last argument first) and the call made through IDispatch::Invoke.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

namespace ql::win::testing {

// An owned variant with the constructors the tests need.
struct Arg {
  VARIANT v;
  Arg() { VariantInit(&v); }
  Arg(long n) : Arg() { V_VT(&v) = VT_I4; V_I4(&v) = n; }
  Arg(const wchar_t* s) : Arg() { V_VT(&v) = VT_BSTR; V_BSTR(&v) = SysAllocString(s); }
  Arg(IDispatch* d) : Arg() { V_VT(&v) = VT_DISPATCH; V_DISPATCH(&v) = d; d->AddRef(); }
  // A by-reference argument pointing at the caller's variable.
  static Arg ref(BSTR* s) { Arg a; V_VT(&a.v) = VT_BYREF | VT_BSTR; V_BSTRREF(&a.v) = s; return a; }
  static Arg ref(long* n) { Arg a; V_VT(&a.v) = VT_BYREF | VT_I4; V_I4REF(&a.v) = n; return a; }
  static Arg missing() { Arg a; V_VT(&a.v) = VT_ERROR; V_ERROR(&a.v) = DISP_E_PARAMNOTFOUND; return a; }
  Arg(Arg&& o) noexcept : v(o.v) { VariantInit(&o.v); }
  Arg(const Arg& o) : Arg() { VariantCopy(&v, const_cast<VARIANT*>(&o.v)); }  // a reference stays a reference
  Arg& operator=(const Arg&) = delete;
  ~Arg() { VariantClear(&v); }
};

struct CallResult {
  HRESULT hr = E_FAIL;
  Arg value;
  EXCEPINFO error{};
  CallResult() = default;
  CallResult(CallResult&&) = default;
  ~CallResult() {
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrHelpFile);
  }
  std::string source() const;
  std::string description() const;
};

// `flags`: DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT or DISPATCH_PROPERTYPUTREF
// (the last argument is then the value put).
CallResult call(IDispatch* object, const wchar_t* name, WORD flags, std::vector<Arg> args);
inline CallResult call(IDispatch* object, const wchar_t* name, std::vector<Arg> args) {
  return call(object, name, DISPATCH_METHOD, std::move(args));
}

// A new object of the class registered under `progId`, asked for as IDispatch; null when the
// class is not registered.
IDispatch* createByProgId(const wchar_t* progId, HRESULT* hr = nullptr);

std::string narrow(BSTR text);

}  // namespace ql::win::testing
