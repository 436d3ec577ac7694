// Fuzzes the HTML-to-RTF converter's tag parser with the text between "<" and ">": attribute
// names upper-case and free of line breaks and "=", a name looked up as its first occurrence.
// fuzz-libs: -lpng -ljpeg
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "htmlview/convert/html_to_rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ql::htmlview::HyperTextTag tag = ql::htmlview::parseTag(text);
  if (tag.kind == ql::htmlview::HyperTextTag::Kind::Unknown && tag.end) __builtin_trap();
  std::size_t length = 0;
  for (std::size_t i = 0; i < tag.attributes.size(); ++i) {
    const auto& [name, value] = tag.attributes[i];
    for (char c : name)
      if (std::islower(static_cast<unsigned char>(c)) || c == '\r' || c == '\n' || c == '=')
        __builtin_trap();
    if (name.empty()) continue;
    const std::string* found = tag.value(name);
    if (!found) __builtin_trap();
    std::size_t first = 0;
    while (tag.attributes[first].first != name) ++first;
    if (first > i || found != &tag.attributes[first].second) __builtin_trap();
    length += name.size() + value.size();
  }
  if (length > size) __builtin_trap();
  return 0;
}
