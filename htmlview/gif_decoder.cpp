/*
 * Decodes the first image of a GIF87a or GIF89a file into a Picture the size of the logical
 * screen. GifReader moves a cursor, pos_, through the header and the optional global palette. It
 * skips extension blocks while remembering a transparent index, and at the first image descriptor
 * it reads the local palette, gathers the data sub-blocks, LZW-decodes them into indices and
 * places those indices on the screen, taking interlaced rows in pass order. Pixels left uncovered
 * or transparent stay 0, and opaque is set only when every pixel has full alpha.
 */
#include <algorithm>
#include <string>

#include "htmlview/picture.h"

namespace ql::html {
namespace {

// The product is taken in long long so that two 16-bit sizes, up to 65535 * 65535, cannot overflow
// int.
bool sizeAllowed(long long width, long long height) {
  return width > 0 && height > 0 && width * height <= kMaxPicturePixels;
}

// GIF: the first image of the file drawn onto its logical screen; the rest of an animation is
// not shown.
class GifReader {
 public:
  explicit GifReader(std::string_view bytes) : b_(bytes) {}

  std::optional<Picture> read() {
    if (b_.size() < 13 || (b_.substr(0, 6) != "GIF87a" && b_.substr(0, 6) != "GIF89a")) return std::nullopt;
    pos_ = 6;
    int screenW = word(), screenH = word();
    int flags = byte();
    pos_ += 2;  // background colour index, aspect ratio
    std::vector<std::uint32_t> global;
    // The low three flag bits n give 2 << n entries: 0 gives 2 and 7 gives 256.
    if (flags & 0x80) global = palette(2 << (flags & 7));
    int transparent = -1;
    while (pos_ < b_.size()) {
      int block = byte();
      if (block == 0x21) {
        int label = byte();
        // In a graphic control extension, b_[pos_] is the block size, bit 0 of the next byte flags
        // transparency, and the index follows the 2-byte delay at offset 4. The pos_ + 5 check
        // keeps these reads inside the data.
        if (label == 0xF9 && pos_ + 5 < b_.size() && static_cast<unsigned char>(b_[pos_]) >= 4) {
          int packed = static_cast<unsigned char>(b_[pos_ + 1]);
          if (packed & 1) transparent = static_cast<unsigned char>(b_[pos_ + 4]);
        }
        skipSubBlocks();
      } else if (block == 0x2C) {
        return image(screenW, screenH, global, transparent);
      } else {
        return std::nullopt;  // trailer before any image, or garbage
      }
    }
    return std::nullopt;
  }

 private:
  // Past the end, byte() returns 0 and still advances pos_, so the `pos_ < b_.size()` loops stop.
  int byte() { return pos_ < b_.size() ? static_cast<unsigned char>(b_[pos_++]) : (pos_++, 0); }
  int word() {
    int lo = byte();
    return lo | byte() << 8;
  }
  std::vector<std::uint32_t> palette(int entries) {
    std::vector<std::uint32_t> p(entries);
    for (auto& c : p) {
      std::uint32_t r = byte(), g = byte(), b = byte();
      // Every palette colour gets full alpha, which is what lets the opaque test tell covered
      // pixels from the zero fill.
      c = 0xFF000000u | r << 16 | g << 8 | b;
    }
    return p;
  }
  void skipSubBlocks() {
    while (pos_ < b_.size()) {
      int n = byte();
      if (n == 0) return;
      pos_ += n;
    }
  }

  std::optional<Picture> image(int screenW, int screenH, const std::vector<std::uint32_t>& global, int transparent) {
    int left = word(), top = word(), w = word(), h = word();
    int flags = byte();
    std::vector<std::uint32_t> colours = global;
    if (flags & 0x80) colours = palette(2 << (flags & 7));
    bool interlaced = flags & 0x40;
    // When the screen size is 0, the image's own extent is used as the screen.
    if (screenW <= 0 || screenH <= 0) screenW = left + w, screenH = top + h;
    if (!sizeAllowed(screenW, screenH) || !sizeAllowed(w, h)) return std::nullopt;
    int minCode = byte();
    if (minCode < 2 || minCode > 8) return std::nullopt;
    std::string data;
    while (pos_ < b_.size()) {
      int n = byte();
      if (n == 0) break;
      // min keeps the substr start in range, and substr itself clips a count that runs past the
      // end.
      data.append(b_.substr(std::min(pos_, b_.size()), n));
      pos_ += n;
    }
    std::vector<unsigned char> indices = lzw(data, minCode, static_cast<std::size_t>(w) * h);
    Picture p;
    p.width = screenW;
    p.height = screenH;
    p.pixels.assign(static_cast<std::size_t>(screenW) * screenH, 0);
    p.opaque = false;
    // rows of an interlaced image come in four passes
    std::vector<int> rows;
    if (interlaced) {
      for (int pass = 0; pass < 4; ++pass) {
        // Interlaced rows arrive as 0, 8, 16…, then 4, 12…, then 2, 6…, then 1, 3…; for example, h
        // = 5 gives the order 0, 4, 2, 1, 3.
        static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int y = start[pass]; y < h; y += step[pass]) rows.push_back(y);
      }
    } else {
      for (int y = 0; y < h; ++y) rows.push_back(y);
    }
    std::size_t i = 0;
    for (int y : rows) {
      for (int x = 0; x < w; ++x, ++i) {
        if (i >= indices.size()) break;
        int index = indices[i];
        int px = left + x, py = top + y;
        if (index == transparent || index >= static_cast<int>(colours.size()) || px >= screenW || py >= screenH) continue;
        p.pixels[static_cast<std::size_t>(py) * screenW + px] = colours[index];
      }
    }
    p.opaque = std::all_of(p.pixels.begin(), p.pixels.end(), [](std::uint32_t c) { return (c >> 24) == 255; });
    return p;
  }

  static std::vector<unsigned char> lzw(const std::string& data, int minCode, std::size_t wanted) {
    std::vector<unsigned char> out;
    out.reserve(wanted);
    // With minCode 8, the clear code is 256, the end code is 257, the first new entry is 258 and
    // codes start at 9 bits.
    const int clear = 1 << minCode, end = clear + 1;
    std::vector<std::uint16_t> prefix(4096);
    std::vector<unsigned char> suffix(4096), stack;
    int size = minCode + 1, next = end + 1, old = -1;
    unsigned char first = 0;
    std::size_t bitPos = 0, totalBits = data.size() * 8;
    while (out.size() < wanted && bitPos + size <= totalBits) {
      int code = 0;
      for (int k = 0; k < size; ++k, ++bitPos)
        code |= ((static_cast<unsigned char>(data[bitPos / 8]) >> (bitPos % 8)) & 1) << k;
      if (code == clear) {
        size = minCode + 1;
        next = end + 1;
        old = -1;
        continue;
      }
      if (code == end) break;
      if (old < 0) {
        if (code >= clear) break;
        out.push_back(static_cast<unsigned char>(code));
        old = code;
        first = static_cast<unsigned char>(code);
        continue;
      }
      int in = code;
      stack.clear();
      if (code > next) break;  // a code not yet defined: broken data
      // A code equal to next is not in the table yet; its string is the previous string followed
      // by that string's first byte.
      if (code == next) {
        stack.push_back(first);
        code = old;
      }
      while (code > end) {
        stack.push_back(suffix[code]);
        code = prefix[code];
      }
      if (code >= clear) break;
      stack.push_back(static_cast<unsigned char>(code));
      first = static_cast<unsigned char>(code);
      for (auto it = stack.rbegin(); it != stack.rend() && out.size() < wanted; ++it) out.push_back(*it);
      if (next < 4096) {
        prefix[next] = static_cast<std::uint16_t>(old);
        suffix[next] = first;
        ++next;
        // The code width grows when next reaches 2^size, up to 12 bits. Once 4096 entries exist,
        // the table stops growing until a clear code arrives.
        if (next == (1 << size) && size < 12) ++size;
      }
      old = in;
    }
    return out;
  }

  std::string_view b_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Picture> decodeGif(std::string_view bytes) { return GifReader(bytes).read(); }

}  // namespace ql::html
