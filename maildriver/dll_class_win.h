#pragma once
// The creatable class DLLClass of qlmimp32.dll.
#include <windows.h>

#include <array>

#include "classes/com_server_win.h"

namespace ql::mail::com {

HRESULT createObject(REFCLSID clsid, REFIID iid, void** out);

extern const std::array<ql::classes::com::ClassEntry, 1> kClasses;

}  // namespace ql::mail::com
