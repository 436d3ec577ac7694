/*
 * COM class DLLClass, offering File2Base64 and ImportMail. Both turn their BSTR arguments into
 * ANSI, decode them from hex and call the driver's portable functions. A C++ exception becomes
 * E_FAIL, with its message raised under kSource. createObject is the factory that kServer hands to
 * the DLL entry points.
 */
#include "maildriver/dll_class_win.h"

#include <exception>
#include <string>

#include "maildriver/attachment_store.h"
#include "maildriver/flat_arguments.h"
#include "maildriver/system_import.h"
#include "qlmimp32.h"
#include "win/com/dispatch_object_win.h"

namespace ql::mail::com {
namespace {

using ql::win::com::assignBstr;
using ql::win::com::DispatchObject;
using ql::win::com::raise;
using ql::win::com::toAnsi;

constexpr const char* kSource = "QLMIMP32Driver.DLLClass";

// A null pointer counts as an empty argument.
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
      // This order must match the field order of HexImportArguments below, where AddState sits
      // between the account and the file extension.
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

const ql::win::com::ClassEntry kClasses[] = {{&CLSID_DLLClass, "DLLClass"}};

}  // namespace

const ql::win::com::ServerDescription kServer{"QLMIMP32Driver", kClasses, createObject, &LIBID_QLMIMP32Driver};

HRESULT createObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Only DLLClass can be created; any other class id gets CLASS_E_CLASSNOTAVAILABLE.
  if (!IsEqualCLSID(clsid, CLSID_DLLClass)) return CLASS_E_CLASSNOTAVAILABLE;
  return ql::win::com::createInstance<DriverObject>(iid, out);
}

}  // namespace ql::mail::com
