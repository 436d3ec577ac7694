// Entry points of qldcls32.dll: class objects and self-registration.
#include <windows.h>

#include "classes/com_classes_win.h"
#include "classes/com_server_win.h"
#include "qldcls32.h"

namespace {
constexpr const char* kProgIdPrefix = "qldcls32";
}  // namespace

extern "C" {

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return ql::classes::com::getClassObject(ql::classes::com::kClasses, ql::classes::com::createObject, clsid, iid,
                                          out);
}

STDAPI DllCanUnloadNow() { return ql::classes::com::canUnloadNow(); }

STDAPI DllRegisterServer() { return ql::classes::com::registerServer(kProgIdPrefix, ql::classes::com::kClasses); }

STDAPI DllUnregisterServer() {
  return ql::classes::com::unregisterServer(kProgIdPrefix, ql::classes::com::kClasses, LIBID_qldcls32);
}

}  // extern "C"
