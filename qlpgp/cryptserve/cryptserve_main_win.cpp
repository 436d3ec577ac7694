// cryptserve.dll: the GnuPG automation server's entry points. It registers itself under
// HKEY_CLASSES_ROOT, as the system's other servers do.
#include <windows.h>
#include <olectl.h>

#include <string>

#include "qlpgp/cryptserve/cryptserve_ids_win.h"
#include "qlpgp/cryptserve/gnupg_class_win.h"
#include "win/com/dispatch_object_win.h"
#include "win/com/server_win.h"

namespace {

using namespace ql::cryptserve;

// This gives the CLSID in registry form, braces included, in the ANSI code page for the A registry
// calls. The 64-character buffers hold the 38 characters of a GUID string and its terminator.
std::string clsidText() {
  wchar_t wide[64] = {};
  StringFromGUID2(kClsidGnuPG, wide, 64);
  char text[64] = {};
  WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

std::string progId() {
  char text[64] = {};
  WideCharToMultiByte(CP_ACP, 0, kProgId, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

// Creates or opens HKEY_CLASSES_ROOT\key and writes one string value; a null name writes the key's
// default value. The size passed counts the terminating null, as REG_SZ expects.
bool setValue(const std::string& key, const char* name, const std::string& value) {
  HKEY h = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LONG rc = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(h);
  return rc == ERROR_SUCCESS;
}

// The class factory's creation hook; its CLSID argument is not used, so every object made is a
// GnuPG.
HRESULT create(REFCLSID, REFIID iid, void** out) { return createGnuPG(iid, out); }

const ql::win::com::ClassEntry kClassList[] = {{&kClsidGnuPG, "GnuPG"}};
const ql::win::com::ServerDescription kServer{"cryptserve", kClassList, create, nullptr};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return ql::win::com::getClassObject(kServer, clsid, iid, out);
}

STDAPI DllCanUnloadNow() { return ql::win::com::canUnloadNow(); }

STDAPI DllRegisterServer() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(ql::win::com::thisModule(), path, MAX_PATH);
  const std::string clsid = clsidText(), key = "CLSID\\" + clsid;
  // The chain stops at the first failed write and returns SELFREG_E_CLASS, leaving any keys
  // already written in place. On success the CLSID key carries the ProgID, the DLL path with
  // apartment threading and a ProgID subkey, and the ProgID key points back through its CLSID
  // subkey.
  const bool ok = setValue(key, nullptr, progId()) && setValue(key + "\\InprocServer32", nullptr, path) &&
                  setValue(key + "\\InprocServer32", "ThreadingModel", "Apartment") &&
                  setValue(key + "\\ProgID", nullptr, progId()) && setValue(progId(), nullptr, progId()) &&
                  setValue(progId() + "\\CLSID", nullptr, clsid);
  return ok ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
  // Both trees are deleted without checking errors, so S_OK is returned even when they were
  // absent.
  RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsidText()).c_str());
  RegDeleteTreeA(HKEY_CLASSES_ROOT, progId().c_str());
  return S_OK;
}
