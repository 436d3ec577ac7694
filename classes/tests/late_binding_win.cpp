/*
 * These helpers call automation objects the way a script does. call resolves a name with
 * GetIDsOfNames and invokes it with its arguments reversed, createByProgId makes objects by
 * ProgID, and narrow turns error strings into ANSI for comparison.
 */
#include "classes/tests/late_binding_win.h"

#include <algorithm>

namespace ql::win::testing {

std::string narrow(BSTR text) {
  if (!text) return {};
  // The last byte is never written, so the buffer stays terminated even when the text does not
  // fit.
  char buffer[2048] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer - 1, nullptr, nullptr);
  return buffer;
}

std::string CallResult::source() const { return narrow(error.bstrSource); }
std::string CallResult::description() const { return narrow(error.bstrDescription); }

CallResult call(IDispatch* object, const wchar_t* name, WORD flags, std::vector<Arg> args) {
  CallResult out;
  DISPID id = 0;
  auto* n = const_cast<LPOLESTR>(name);
  out.hr = object->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(out.hr)) return out;
  std::vector<VARIANT> packed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) packed.push_back(it->v);  // last first
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{packed.data(), nullptr, static_cast<UINT>(packed.size()), 0};
  // A property put must name its value argument DISPID_PROPERTYPUT, or Invoke treats it as
  // positional.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  UINT argError = 0;
  out.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &out.value.v, &out.error, &argError);
  return out;
}

IDispatch* createByProgId(const wchar_t* progId, HRESULT* hr) {
  CLSID clsid;
  HRESULT r = CLSIDFromProgID(progId, &clsid);
  IDispatch* object = nullptr;
  if (SUCCEEDED(r))
    r = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
  if (hr) *hr = r;
  // On failure the result is null, and the reason goes to *hr when the caller asked for it.
  return SUCCEEDED(r) ? object : nullptr;
}

}  // namespace ql::win::testing
