#pragma once
// What the library reads when it is loaded: the program folder from "DLLPath" and the debug
// flag from "Debug" (both under HKEY_LOCAL_MACHINE "\SOFTWARE\Clients\Mail\Quillo").
#include <string>
#include <string_view>

#include "base/registry_value.h"

namespace ql::mapi {

inline constexpr int kRegistryRoot = 4;  // HKEY_LOCAL_MACHINE
inline constexpr const char* kRegistryKey = "\\SOFTWARE\\Clients\\Mail\\Quillo";
inline constexpr const char* kMainProgramName = "quillo.exe";
inline constexpr const char* kLogFileName = "QLMAPI.log";

// Folder part of a path, with its trailing backslash ("" when the path has none).
std::string folderPart(std::string_view path);

// A 32-bit number is on when not 0; a text is on when it reads as "true" (any case) or as a
// whole number other than 0. Anything else (missing, "false", "0", "vielleicht") is off.
bool debugFlagOf(const RegistryValue& value);

}  // namespace ql::mapi
