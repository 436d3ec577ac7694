#pragma once
// A registry value as the modules read it, without <windows.h>: missing, a text (string and
// expandable string; binary data as the text up to its first 0 byte), or a 32-bit number.
#include <cstdint>
#include <string>

namespace ql {

struct RegistryValue {
  enum class Kind { Missing, Text, Number, Binary };
  Kind kind = Kind::Missing;
  std::string text;          // the text; for a number its decimal form
  std::uint32_t number = 0;  // for a number
  std::string bytes;         // binary data as it stands

  bool present() const { return kind != Kind::Missing; }
  // The value as text, `fallback` when missing.
  std::string textOr(const std::string& fallback) const { return present() ? text : fallback; }
};

}  // namespace ql
