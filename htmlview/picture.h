#pragma once
// A decoded picture: PNG and JPEG by their libraries, GIF (its first frame) by a decoder of our own.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ql::html {

struct Picture {
  int width = 0;
  int height = 0;
  // top-down rows of 0xAARRGGBB, the colours multiplied by alpha (as AlphaBlend takes them)
  std::vector<std::uint32_t> pixels;
  bool opaque = true;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Largest picture decoded, in pixels: bigger ones stay empty boxes.
constexpr long long kMaxPicturePixels = 40LL * 1000 * 1000;

// The first image of a GIF drawn onto its logical screen (transparent where it has no pixel or
// its transparent colour); interlaced rows put in order. None when the bytes are no GIF, or it
// is larger than kMaxPicturePixels. Data cut short leaves the rest of the picture transparent.
std::optional<Picture> decodeGif(std::string_view bytes);

// Decodes PNG, JPEG or GIF (first frame), known by their first bytes; none when the bytes are
// none of them, broken or larger than kMaxPicturePixels.
std::optional<Picture> decodePicture(std::string_view bytes);

}  // namespace ql::html
