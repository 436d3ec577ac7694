#pragma once
// The system's own words for a failed step, as users of that system know them: strerror on
// POSIX, FormatMessage in the system's language on Windows (a German Windows says it in German).
// The C runtime's errno is no Win32 error, so on Windows it is first mapped to one.
#include <string>
#include <system_error>

namespace ql {

// Text of a native error code: errno on POSIX, a Win32 error code on Windows.
std::string systemErrorText(int code);

// Text of a C runtime errno value (EEXIST, EFBIG, ...) in the system's words.
std::string errnoText(int errnoValue);

// Text of an error a std::filesystem call reported.
std::string errorCodeText(const std::error_code& ec);

// Forgets the C runtime's last file error; call before a step whose failure is reported through
// lastFileErrorText(), since the runtime leaves the last error standing after a success.
void clearFileError();

// Text of the last failed C runtime file call (fopen, fread, fwrite, rename, remove).
std::string lastFileErrorText();

}  // namespace ql
