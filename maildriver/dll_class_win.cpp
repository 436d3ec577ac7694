#include "maildriver/dll_class_win.h"

#include <exception>
#include <new>
#include <string>

#include "classes/com_support_win.h"
#include "maildriver/attachment_store.h"
#include "maildriver/flat_arguments.h"
#include "maildriver/system_import.h"
#include "qlmimp32.h"

namespace ql::mail::com {
namespace {

using ql::classes::com::assignBstr;
using ql::classes::com::DispatchObject;
using ql::classes::com::raise;
using ql::classes::com::toAnsi;

constexpr const char* kSource = "QLMIMP32Driver.DLLClass";

std::string argument(BSTR* text) { return text ? toAnsi(*text) : std::string(); }

class DriverObject : public DispatchObject<_DLLClass> {
 public:
  HRESULT STDMETHODCALLTYPE File2Base64(BSTR* sFile, BSTR* sOutputFile, LONG* result) override {
    if (!result) return E_POINTER;
    try {
      *result = fileToBase64(decodeHexArgument(argument(sFile)), decodeHexArgument(argument(sOutputFile))) ? 1 : 0;
      return S_OK;
    } catch (const std::exception& e) {
      return raise(E_FAIL, kSource, e.what());
    }
  }

  HRESULT STDMETHODCALLTYPE ImportMail(BSTR* sSourceFile, BSTR* sDirUser, BSTR* sDirDest, BSTR* sDirAttach,
                                       BSTR* sDirTemp, BSTR* sAccount, LONG AddState, BSTR* sFileExt,
                                       BSTR* sReserved, BSTR* sResult, LONG* result) override {
    if (!result) return E_POINTER;
    try {
      const std::string texts[] = {argument(sSourceFile), argument(sDirUser), argument(sDirDest),
                                   argument(sDirAttach),  argument(sDirTemp), argument(sAccount),
                                   argument(sFileExt),    argument(sReserved)};
      HexImportArguments args{texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], AddState, texts[6], texts[7]};
      const ImportOutcome outcome = importMailOnThisSystem(importRequestFromHex(args));
      if (sResult) {
        // The caller's text keeps its length: that is the capacity it offers.
        std::string buffer(*sResult ? SysStringLen(*sResult) : 0, ' ');
        fillResultText(buffer.data(), buffer.size(), outcome.text);
        assignBstr(sResult, buffer);
      }
      *result = outcome.ok ? 1 : 0;
      return S_OK;
    } catch (const std::exception& e) {
      return raise(E_FAIL, kSource, e.what());
    }
  }
};

}  // namespace

const std::array<ql::classes::com::ClassEntry, 1> kClasses{{{&CLSID_DLLClass, "DLLClass"}}};

HRESULT createObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_DLLClass)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* object = new (std::nothrow) DriverObject;
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

}  // namespace ql::mail::com
