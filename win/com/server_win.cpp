/*
 * Does the work of the DLL entry points for a ServerDescription. getClassObject hands out a
 * ClassFactory for a listed CLSID, and the factory's CreateInstance passes that CLSID to the
 * description's single create function. canUnloadNow checks the live-object and lock counts.
 * Registration writes each class's CLSID and ProgID keys under HKEY_CLASSES_ROOT, then registers
 * the type library embedded in the DLL.
 */
#include "win/com/server_win.h"

#include <oleauto.h>
#include <olectl.h>

#include <string>

#include "win/com/dispatch_object_win.h"

namespace ql::win::com {
namespace {

// Net count of LockServer calls, kept apart from liveObjects.
std::atomic<long> locks{0};

class ClassFactory : public CountedObject<IClassFactory> {
 public:
  ClassFactory(const CLSID& clsid, CreateObjectFunction create) : clsid_(clsid), create_(create) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return answer(iid, {&IID_IClassFactory}, out);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out) *out = nullptr;
    // Aggregation is refused; out was already cleared.
    if (outer) return CLASS_E_NOAGGREGATION;
    return create_(clsid_, iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      ++locks;
    else
      --locks;
    return S_OK;
  }

 private:
  CLSID clsid_;
  CreateObjectFunction create_;
};

std::string guidText(const GUID& guid) {
  wchar_t wide[64] = {};
  StringFromGUID2(guid, wide, 64);
  char text[64] = {};
  // StringFromGUID2 writes the braced registry form of the GUID, which is plain ASCII.
  WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

bool setValue(const std::string& key, const char* name, const std::string& value) {
  HKEY h = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
    return false;
  // A null name writes the key's default value; the size counts the terminating zero, as REG_SZ
  // needs.
  const LONG rc = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(h);
  return rc == ERROR_SUCCESS;
}

}  // namespace

HRESULT getClassObject(const ServerDescription& server, REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  bool known = false;
  for (const auto& c : server.classes) known = known || IsEqualCLSID(clsid, *c.clsid);
  if (!known) return CLASS_E_CLASSNOTAVAILABLE;
  // The factory starts with one reference. QueryInterface adds the caller's and Release drops the
  // starting one, so a failed query deletes the factory.
  auto* factory = new ClassFactory(clsid, server.create);
  HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

// Factories count in liveObjects too, since ClassFactory is a CountedObject.
HRESULT canUnloadNow() { return liveObjects == 0 && locks == 0 ? S_OK : S_FALSE; }

HRESULT registerServer(const ServerDescription& server) {
  const HMODULE module = thisModule();
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  for (const auto& c : server.classes) {
    const std::string clsid = guidText(*c.clsid);
    const std::string progId = std::string(server.progIdPrefix) + "." + c.name;
    const std::string key = "CLSID\\" + clsid;
    // The first failed write stops registration with SELFREG_E_CLASS, and keys written before it
    // stay.
    if (!setValue(key, nullptr, progId) || !setValue(key + "\\InprocServer32", nullptr, path) ||
        !setValue(key + "\\InprocServer32", "ThreadingModel", "Apartment") ||
        !setValue(key + "\\ProgID", nullptr, progId) || !setValue(progId, nullptr, progId) ||
        !setValue(progId + "\\CLSID", nullptr, clsid))
      return SELFREG_E_CLASS;
  }
  wchar_t widePath[MAX_PATH] = {};
  GetModuleFileNameW(module, widePath, MAX_PATH);
  ITypeLib* library = nullptr;
  // REGKIND_REGISTER loads the library from this DLL's file and registers it.
  if (FAILED(LoadTypeLibEx(widePath, REGKIND_REGISTER, &library))) return SELFREG_E_TYPELIB;
  library->Release();
  return S_OK;
}

HRESULT unregisterServer(const ServerDescription& server) {
  for (const auto& c : server.classes) {
    // Delete results are not checked, and S_OK is returned whatever happened.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + guidText(*c.clsid)).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string(server.progIdPrefix) + "." + c.name).c_str());
  }
  UnRegisterTypeLib(*server.typeLibrary, 1, 0, LOCALE_NEUTRAL, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  return S_OK;
}

}  // namespace ql::win::com
