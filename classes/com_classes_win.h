#pragma once
// The creatable automation classes of qldcls32.
#include <windows.h>

#include "win/com/server_win.h"

namespace ql::classes::com {

// A new object of the class `clsid`, asked for as `iid`; CLASS_E_CLASSNOTAVAILABLE for
// classes the library does not have.
HRESULT createObject(REFCLSID clsid, REFIID iid, void** out);

// The library's classes and ProgIDs, for its entry points.
extern const ql::win::com::ServerDescription kServer;

}  // namespace ql::classes::com
