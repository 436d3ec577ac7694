#pragma once
// Quick view through the viewer program "plugins\qlqview.exe" below ProgDir: its parameter file
// and its command line.
#include <cstdint>
#include <string>
#include <string_view>

namespace ql::attach {

inline constexpr std::string_view kViewerWord = "QLQVIEW32";

// The parameter file: an empty field, "-1", "0", the picker's auxiliary window twice, the
// file's full path, "1", each followed by ";".
std::string viewerParameters(std::int64_t auxWindow, std::string_view filePath);
// The viewer program below ProgDir (which ends with a backslash).
std::string viewerProgram(std::string_view progDir);
// The argument text: "QLQVIEW32;" the parameter file ";", quoted whole, because the temporary
// folder may hold blanks.
std::string viewerArguments(std::string_view parameterFile);

}  // namespace ql::attach
