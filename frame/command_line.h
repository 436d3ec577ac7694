#pragma once
// How a module learns its task: the command line the main program (or the tray checker) starts
// it with, "<prefix>;<parameter file>\EC". Each module's prefixes are part of its start contract.
#include <optional>
#include <string>
#include <string_view>

namespace ql::frame {

inline constexpr std::string_view kSuffix = "\\EC";

// The arguments after the program name of a raw process command line (quoted or not).
std::string argumentsOf(std::string_view rawCommandLine);

// The parameter file between `prefix` (with its ";") and "\EC", or nothing when the arguments
// are not of that form (both compared exactly).
std::optional<std::string> paramFileOf(std::string_view args, std::string_view prefix);

// The argument a starter passes: prefix (with its ";"), the file path, "\EC".
std::string moduleArguments(std::string_view prefix, std::string_view paramFile);

}  // namespace ql::frame
