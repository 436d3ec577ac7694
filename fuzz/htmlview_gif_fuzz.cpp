// Fuzzes the GIF decoder with the bytes of a mail's picture part: a picture of the size it
// claims, or none; colours never brighter than their alpha allows.
// fuzz-libs: -lpng -ljpeg
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "htmlview/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<ql::html::Picture> p = ql::html::decodeGif(bytes);
  if (!p) return 0;
  if (p->width <= 0 || p->height <= 0) __builtin_trap();
  if (p->pixels.size() != static_cast<std::size_t>(p->width) * p->height) __builtin_trap();
  for (std::uint32_t c : p->pixels) {
    std::uint32_t a = c >> 24;
    if (((c >> 16) & 0xFF) > a || ((c >> 8) & 0xFF) > a || (c & 0xFF) > a) __builtin_trap();
  }
  return 0;
}
