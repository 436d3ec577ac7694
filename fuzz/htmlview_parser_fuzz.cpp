// Fuzzes the HTML engine's parser with raw mail bodies: charset decoding, tokenizer and tree
// builder, style resolution and the text in reading order.
// fuzz-libs: -lpng -ljpeg
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "htmlview/engine/parser.h"
#include "htmlview/engine/text.h"

namespace {

std::size_t depth(const ql::html::Node& n) {
  std::size_t d = 0;
  for (const auto& c : n.children) {
    if (c->parent != &n) __builtin_trap();
    d = std::max(d, depth(*c));
  }
  return d + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kCharsets[] = {"", "utf-8", "iso-8859-1", "iso-8859-15", "iso-8859-2", "utf-16"};
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const char* charset = kCharsets[size > 0 ? data[0] % 6 : 0];
  ql::html::ParseLimits limits;
  limits.maxNodes = 20000;
  ql::html::Document doc = ql::html::parseHtmlBytes(bytes, charset, limits);
  if (depth(*doc.root) > limits.maxDepth + 2) __builtin_trap();
  ql::html::resolveStyles(doc);
  std::string text = ql::html::documentText(doc);
  if (text.size() > 8 * size + 64) __builtin_trap();
  return 0;
}
