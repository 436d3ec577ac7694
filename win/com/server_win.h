#pragma once
// What an in-process COM server DLL needs besides its classes: the class factory, the unload
// check and self-registration of its classes and of the type library embedded in it.
#include <windows.h>

#include <span>

namespace ql::win::com {

struct ClassEntry {
  const CLSID* clsid;
  const char* name;  // the ProgID is the server's prefix, ".", and this
};

// Creates a new object of `clsid`, asked for as `iid`.
using CreateObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** out);

// One server DLL: its classes are registered as `progIdPrefix`.Name.
struct ServerDescription {
  const char* progIdPrefix;
  std::span<const ClassEntry> classes;
  CreateObjectFunction create;
  const GUID* typeLibrary;
};

// DllGetClassObject for the server's classes.
HRESULT getClassObject(const ServerDescription& server, REFCLSID clsid, REFIID iid, void** out);
// DllCanUnloadNow: no object or factory alive and no server lock.
HRESULT canUnloadNow();
// DllRegisterServer / DllUnregisterServer of the DLL this is linked into.
HRESULT registerServer(const ServerDescription& server);
HRESULT unregisterServer(const ServerDescription& server);

}  // namespace ql::win::com

// The four entry points of a server DLL over `server`, a ServerDescription: one line in the
// DLL's main file.
#define QL_COM_SERVER_ENTRY_POINTS(server)                                                      \
  STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {                           \
    return ql::win::com::getClassObject(server, clsid, iid, out);                               \
  }                                                                                             \
  STDAPI DllCanUnloadNow() { return ql::win::com::canUnloadNow(); }                             \
  STDAPI DllRegisterServer() { return ql::win::com::registerServer(server); }                   \
  STDAPI DllUnregisterServer() { return ql::win::com::unregisterServer(server); }
