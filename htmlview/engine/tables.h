#pragma once
// Fixed tables of the HTML engine: character references, colour keywords, single-byte charsets.
#include <cstdint>
#include <string_view>

namespace ql::html {

struct NamedValue {
  std::string_view name;
  std::uint32_t value;
};

// A named character reference (case-sensitive, without "&" and ";"), or null.
const NamedValue* findEntity(std::string_view name);

// A CSS colour keyword, lower case, with its 0xRRGGBB value, or null.
const NamedValue* findColourName(std::string_view lowerName);

// The characters of the bytes 0xA0 to 0xFF in ISO-8859-2 and ISO-8859-15, and of the bytes
// 0x80 to 0xFF in code page 1250.
char16_t iso8859_2High(unsigned char byte);
char16_t iso8859_15High(unsigned char byte);
char16_t windows1250High(unsigned char byte);

}  // namespace ql::html
