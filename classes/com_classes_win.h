#pragma once
// The creatable automation classes of qldcls32.
#include <windows.h>

#include "classes/com_server_win.h"

namespace ql::classes::com {

// A new object of the class `clsid`, asked for as `iid`; CLASS_E_CLASSNOTAVAILABLE for
// classes the library does not have.
HRESULT createObject(REFCLSID clsid, REFIID iid, void** out);

extern const ClassEntry kClasses[6];

}  // namespace ql::classes::com
