#pragma once
// The parameter string the main program hands to a module ("Key=value;Key=value;..."),
// and the directory rules every module applies to the values.
#include <string>
#include <string_view>

namespace ql {

// Value of `key` (which includes its "=", e.g. "Check="): found at its first occurrence
// anywhere in the string, case-sensitively; runs to the next ";" or the end. Empty when absent.
std::string paramValue(std::string_view params, std::string_view key);

// Directory names are held with a trailing backslash; an empty name stays empty.
std::string withBackslash(std::string dir);

// Directory name without its trailing backslash (for changing into it).
std::string withoutBackslash(std::string dir);

// A value beginning with "..\" is taken relative to `base` (which ends with "\"):
// base followed by the rest after those three characters. Anything else is used unchanged.
std::string resolveRelativeDir(std::string_view value, std::string_view base);

}  // namespace ql
