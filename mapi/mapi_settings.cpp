/*
 * Turns registry values into settings: the folder part of a path, and a debug flag read from a
 * number or text value.
 */
#include "mapi/mapi_settings.h"

#include <charconv>

#include "base/text.h"

namespace ql::mapi {

// Keeps everything up to and including the last "\", "/" or ":". "C:\a\b.dll" gives "C:\a\", "C:x"
// gives "C:", and a path with none of them gives "".
std::string folderPart(std::string_view path) {
  auto cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

// A number value counts when non-zero. Text and binary values use the trimmed text: "true" or
// "false" in any case, or else a whole integer with an optional leading "+". So " +1 " is true,
// "0" is false, "1x" is false and "" is false.
bool debugFlagOf(const RegistryValue& value) {
  switch (value.kind) {
    case RegistryValue::Kind::Missing:
      return false;
    case RegistryValue::Kind::Number:
      return value.number != 0;
    case RegistryValue::Kind::Text:
    case RegistryValue::Kind::Binary:
      break;
  }
  std::string text = trim(value.text);
  if (equalsNoCase(text, "true")) return true;
  if (equalsNoCase(text, "false")) return false;
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  long long number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
  return number != 0;
}

}  // namespace ql::mapi
