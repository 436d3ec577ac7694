// Fuzzes the whole HTML-to-RTF converter with raw mail bodies; every IMG is given the input's
// own bytes as its picture, so broken pictures travel the decoders too. The RTF is one balanced
// group of ASCII that ends as every conversion ends.
// fuzz-libs: -lpng -ljpeg
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/rtf_check.h"
#include "htmlview/convert/html_to_rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view html(reinterpret_cast<const char*>(data), size);
  ql::htmlview::HtmlToRtf converter([html](std::string_view) { return std::optional<std::string>(html); });
  std::string rtf = converter.convertToString(html);
  if (rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl", 0) != 0) __builtin_trap();
  if (rtf.size() < 6 || rtf.compare(rtf.size() - 6, 6, "\\par }") != 0) __builtin_trap();
  if (!ql::fuzz::rtfWellFormed(rtf, true)) __builtin_trap();
  return 0;
}
