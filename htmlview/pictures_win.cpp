/*
 * Keeps the decoded pictures of one mail keyed by Content-ID and hands them to painting, either as
 * a Picture or as a DIB section built on first request. A source matches only through contentIdOf,
 * so it must be a "cid:" reference whose decoded, bracket-free id equals a stored id, letters
 * compared without case. An entry owns its bitmap: replacing the entry or clearing the set deletes
 * it. drawPicture blends transparent pictures where the device can, and otherwise lays them onto
 * white before stretching.
 */
#include "htmlview/pictures_win.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ql::html {
namespace {

// "%" with two hex digits becomes one byte, so "a%40b" gives "a@b"; a "%" without two valid digits
// after it is copied as it is.
std::string percentDecoded(std::string_view s) {
  std::string out;
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Strips runs of spaces and '<' from the front and of spaces and '>' from the back, so " <a@b> "
// becomes "a@b".
std::string bareId(std::string_view id) {
  while (!id.empty() && (id.front() == ' ' || id.front() == '<')) id.remove_prefix(1);
  while (!id.empty() && (id.back() == ' ' || id.back() == '>')) id.remove_suffix(1);
  return std::string(id);
}

}  // namespace

std::string contentIdOf(std::string_view source) {
  if (!isMailPartSource(source)) return {};
  while (!source.empty() && std::isspace(static_cast<unsigned char>(source.front()))) source.remove_prefix(1);
  while (!source.empty() && std::isspace(static_cast<unsigned char>(source.back()))) source.remove_suffix(1);
  // The first four characters are the scheme already checked by isMailPartSource; the rest is
  // percent-decoded before the brackets are removed.
  return bareId(percentDecoded(source.substr(4)));
}

bool PictureSet::NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  // Both sides are folded with tolower, so "A@B" and "a@b" are one key and a later add of either
  // replaces the other.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

PictureSet::~PictureSet() { clear(); }

void PictureSet::clear() {
  for (auto& [id, e] : entries_)
    if (e.bitmap) DeleteObject(e.bitmap);
  entries_.clear();
}

bool PictureSet::add(std::string_view contentId, std::string_view bytes) {
  std::optional<Picture> p = decodePicture(bytes);
  if (!p) return false;
  std::string id = bareId(contentId);
  auto it = entries_.find(id);
  // Only the entry holds this handle, so it is deleted before the entry is overwritten; a picture
  // that fails to decode returned above and left the old entry alone.
  if (it != entries_.end() && it->second.bitmap) DeleteObject(it->second.bitmap);
  entries_[id] = Entry{std::move(*p), nullptr};
  return true;
}

const Picture* PictureSet::find(std::string_view src) const {
  std::string id = contentIdOf(src);
  if (id.empty()) return nullptr;
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second.picture;
}

std::optional<Size> PictureSet::sizeOf(std::string_view src) {
  const Picture* p = find(src);
  if (!p) return std::nullopt;
  return Size{p->width, p->height};
}

HBITMAP PictureSet::bitmap(std::string_view src) {
  std::string id = contentIdOf(src);
  auto it = entries_.find(id);
  // An empty id is refused here even if a part was added under an empty Content-ID.
  if (id.empty() || it == entries_.end()) return nullptr;
  Entry& e = it->second;
  if (!e.bitmap) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = e.picture.width;
    bi.bmiHeader.biHeight = -e.picture.height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    e.bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // A 32-bit BI_RGB DIB has the same byte layout as the pixels, so the premultiplied values are
    // copied unchanged, as AlphaBlend with AC_SRC_ALPHA takes them. When creation fails the handle
    // stays null and a later call tries again.
    if (e.bitmap && bits) std::memcpy(bits, e.picture.pixels.data(), e.picture.pixels.size() * 4);
  }
  return e.bitmap;
}

void drawPicture(HDC dc, const Picture& picture, HBITMAP bitmap, const RECT& target) {
  int w = target.right - target.left, h = target.bottom - target.top;
  if (w <= 0 || h <= 0 || picture.width <= 0 || picture.height <= 0) return;
  // AlphaBlend needs the DIB section; with no bitmap, or when the blend fails, drawing falls
  // through to the opaque path below.
  if (!picture.opaque && bitmap) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    BOOL blended = AlphaBlend(dc, target.left, target.top, w, h, mem, 0, 0, picture.width, picture.height, blend);
    SelectObject(mem, old);
    DeleteDC(mem);
    if (blended) return;
  }
  const std::uint32_t* pixels = picture.pixels.data();
  std::vector<std::uint32_t> onWhite;
  if (!picture.opaque) {
    // a device that cannot blend (a printer): the picture laid onto white paper first
    onWhite.reserve(picture.pixels.size());
    for (std::uint32_t p : picture.pixels) {
      std::uint32_t rest = 255 - (p >> 24);
      // Adding the uncovered share of white to premultiplied colour lays the pixel onto white:
      // alpha 128 with red 128 gives r = 128 + 127 = 255 and g = 0 + 127 = 127; min caps sums
      // above 255.
      std::uint32_t r = ((p >> 16) & 0xFF) + rest, g = ((p >> 8) & 0xFF) + rest, b = (p & 0xFF) + rest;
      onWhite.push_back(0xFF000000u | (std::min<std::uint32_t>(r, 255) << 16) | (std::min<std::uint32_t>(g, 255) << 8) |
                        std::min<std::uint32_t>(b, 255));
    }
    pixels = onWhite.data();
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = picture.width;
  bi.bmiHeader.biHeight = -picture.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // HALFTONE smooths the scaling and needs the brush origin reset after it is chosen; the device's
  // old mode is put back at the end.
  int oldMode = SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, target.left, target.top, w, h, 0, 0, picture.width, picture.height,
                pixels, &bi, DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(dc, oldMode);
}

}  // namespace ql::html
