/*
 * Module-wide state behind the DispatchObject template: the live-object count, this DLL's handle,
 * the type library loaded once from the DLL's own file, and posting error information that a
 * server method then returns.
 */
#include "win/com/dispatch_object_win.h"

#include <mutex>

namespace ql::win::com {

std::atomic<long> liveObjects{0};

HMODULE thisModule() {
  HMODULE module = nullptr;
  // Finds the module by the address of this function without taking a reference, so nothing has to
  // free it.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&thisModule), &module);
  return module;
}

ITypeInfo* typeInfo(REFGUID iid) {
  // The library is loaded once and kept for the life of the module.
  static ITypeLib* library = [] {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(thisModule(), path, MAX_PATH);
    ITypeLib* lib = nullptr;
    // A failed load is kept as null, so every later lookup returns nullptr without trying again.
    if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &lib))) lib = nullptr;
    return lib;
  }();
  if (!library) return nullptr;
  ITypeInfo* info = nullptr;
  if (FAILED(library->GetTypeInfoOfGuid(iid, &info))) return nullptr;
  info->Release();  // the library keeps it alive
  return info;
}

HRESULT raise(HRESULT error, const std::string& source, const std::string& description) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    BSTR s = toBstr(source), d = toBstr(description);
    create->SetSource(s);
    create->SetDescription(d);
    SysFreeString(s);
    SysFreeString(d);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return error;
}

}  // namespace ql::win::com
