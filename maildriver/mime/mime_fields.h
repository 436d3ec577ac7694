#pragma once
// Reading the structure-bearing header fields of a MIME part: media type and parameters.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql::mail {

struct HeaderField {
  std::string name;   // as it stands in the message
  std::string value;  // unfolded, leading blanks removed
};

// First field of that name (ASCII case ignored), or nullptr.
const HeaderField* findField(const std::vector<HeaderField>& fields, std::string_view name);

// Lower-case "type/subtype" of a Content-Type value; `fallback` when the value has none
// or does not hold exactly one "/".
std::string mediaTypeOf(std::string_view contentType, std::string_view fallback);

// Value of a parameter ("boundary", "charset", ...) of a structured field such as
// Content-Type: parameters are split at ";" outside double quotes, names compared ignoring
// ASCII case, a quoted value unquoted (backslash escapes resolved).
std::optional<std::string> fieldParameter(std::string_view fieldValue, std::string_view name);

}  // namespace ql::mail
