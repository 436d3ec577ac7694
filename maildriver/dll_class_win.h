#pragma once
// The creatable class DLLClass of qlmimp32.dll.
#include <windows.h>

#include "win/com/server_win.h"

namespace ql::mail::com {

HRESULT createObject(REFCLSID clsid, REFIID iid, void** out);

// The driver's class and ProgID, for the DLL's entry points.
extern const ql::win::com::ServerDescription kServer;

}  // namespace ql::mail::com
