#pragma once
// BSTR <-> ANSI text. The servers convert in the system's ANSI code page, as their callers pass
// it; the automation client converts in code page 1252, the code page of the system's files.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>

namespace ql::win::com {

constexpr UINT kCodePage1252 = 1252;

std::string toAnsi(BSTR text, UINT codePage = CP_ACP);
// A new BSTR the caller frees.
BSTR toBstr(std::string_view ansi, UINT codePage = CP_ACP);
// Replaces *target with a copy of `ansi`.
void assignBstr(BSTR* target, std::string_view ansi, UINT codePage = CP_ACP);

}  // namespace ql::win::com
