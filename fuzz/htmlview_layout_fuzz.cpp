// Fuzzes the HTML engine's layout: parsed and styled documents laid out at a width taken from
// the input, with a fixed-width measure and a caller that has one picture.
// fuzz-libs: -lpng -ljpeg
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "htmlview/engine/layout.h"
#include "htmlview/engine/parser.h"

namespace {

class Measure final : public ql::html::TextMeasure {
 public:
  int width(const ql::html::FontSpec& font, std::string_view text) override {
    return static_cast<int>(text.size()) * (font.size / 2 + 1);
  }
  ql::html::FontMetrics metrics(const ql::html::FontSpec& font) override {
    return {font.size * 3 / 4, font.size / 4};
  }
};

class Images final : public ql::html::ImageSizes {
 public:
  std::optional<ql::html::Size> sizeOf(std::string_view src) override {
    // asked only for the mail's own parts, never for what lies on the web or on disk
    if (!ql::html::isMailPartSource(src) || src.find_first_of(" \t\r\n") == 0) __builtin_trap();
    if (src == "cid:a") return ql::html::Size{40, 30};
    return std::nullopt;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = size > 0 ? 40 + data[0] * 4 : 600;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ql::html::ParseLimits limits;
  limits.maxNodes = 20000;
  ql::html::Document doc = ql::html::parseHtmlBytes(bytes, "utf-8", limits);
  ql::html::resolveStyles(doc);
  Measure measure;
  Images images;
  ql::html::LayoutOptions options;
  options.viewportWidth = width;
  options.images = &images;
  ql::html::Layout layout = ql::html::layoutDocument(doc, measure, options);
  for (const auto& p : layout.pieces) {
    if (p.rect.width < 0 || p.rect.height < 0) __builtin_trap();
    if (p.link >= static_cast<int>(layout.links.size())) __builtin_trap();
  }
  if (layout.width < width) __builtin_trap();
  return 0;
}
