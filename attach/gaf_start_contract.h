#pragma once
// How Qlgaf is started: "QLGAF;<window to disable>;<owner window>;<exchange file>", the fields
// trimmed, the window handles in decimal. Whoever starts the picker includes this header only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ql::attach {

inline constexpr std::string_view kGafWord = "QLGAF";

struct GafStart {
  std::int64_t disableWindow = 0;
  std::int64_t ownerWindow = 0;
  std::string exchangeFile;
};

// The start fields, or nothing when the first field is not "QLGAF" (the program then ends).
std::optional<GafStart> parseGafArguments(std::string_view args);
// The argument text a starter passes; quoted so that a path with blanks stays one argument.
std::string gafArguments(const GafStart& start);

}  // namespace ql::attach
