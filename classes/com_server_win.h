#pragma once
// What an in-process COM server DLL needs besides its classes: the class factory, the unload
// check and self-registration of its classes and of the type library embedded in it.
#include <windows.h>

#include <span>

namespace ql::classes::com {

struct ClassEntry {
  const CLSID* clsid;
  const char* name;  // the ProgID is the server's prefix, ".", and this
};

// Creates a new object of `clsid`, asked for as `iid`.
using CreateObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** out);

// DllGetClassObject for the classes in `classes`.
HRESULT getClassObject(std::span<const ClassEntry> classes, CreateObjectFunction create, REFCLSID clsid,
                       REFIID iid, void** out);
// DllCanUnloadNow: no object or factory alive and no server lock.
HRESULT canUnloadNow();
// DllRegisterServer / DllUnregisterServer of the DLL this is linked into, with ProgIDs
// `progIdPrefix`.Name.
HRESULT registerServer(const char* progIdPrefix, std::span<const ClassEntry> classes);
HRESULT unregisterServer(const char* progIdPrefix, std::span<const ClassEntry> classes, REFGUID typeLibrary);

}  // namespace ql::classes::com
