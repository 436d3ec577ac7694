// Fuzzes the HTML-to-RTF converter's text writer and entity decoder: whatever the text, the RTF
// for it is plain ASCII with every brace and backslash escaped, and a reference is read only
// where it is well-formed.
// fuzz-libs: -lpng -ljpeg
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/rtf_check.h"
#include "htmlview/convert/html_to_rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string rtf;
  ql::htmlview::appendTextAsRtf(text, rtf);
  // text alone opens and closes no group
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') ++i;
    else if (rtf[i] == '{' || rtf[i] == '}') __builtin_trap();
  }
  if (!ql::fuzz::rtfWellFormed(rtf, false)) __builtin_trap();
  // at most "\uNNNNNN?" twice for four bytes of UTF-8
  if (rtf.size() > 8 * size) __builtin_trap();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    std::optional<ql::htmlview::Entity> e = ql::htmlview::entityAt(text.substr(i));
    if (!e) continue;
    if (e->length < 3 || e->length > text.size() - i || text[i + e->length - 1] != ';') __builtin_trap();
    for (char c : text.substr(i + 1, e->length - 2))
      if (c == ' ' || c == '&' || c == ';' || c == '<') __builtin_trap();
    if (e->codePoint == 0 || e->codePoint > 0x10FFFF || (e->codePoint >= 0xD800 && e->codePoint <= 0xDFFF))
      __builtin_trap();
  }
  return 0;
}
