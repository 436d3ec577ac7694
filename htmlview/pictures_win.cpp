#include "htmlview/pictures_win.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace ql::html {
namespace {

std::uint32_t premultiplied(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  if (a != 255) {
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

bool sizeAllowed(long long width, long long height) {
  return width > 0 && height > 0 && width * height <= kMaxPicturePixels;
}

std::optional<Picture> decodePng(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  if (!sizeAllowed(image.width, image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    const unsigned char* s = &rgba[i * 4];
    p.pixels[i] = premultiplied(s[0], s[1], s[2], s[3]);
    if (s[3] != 255) p.opaque = false;
  }
  return p;
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void jpegQuiet(j_common_ptr, int) {}
void jpegNoOutput(j_common_ptr) {}

// Kept free of objects with destructors between setjmp and the calls that may jump back.
bool decodeJpegInto(std::string_view bytes, jpeg_decompress_struct& info, JpegError& error,
                    std::vector<unsigned char>& row, Picture& p) {
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFail;
  error.manager.emit_message = jpegQuiet;
  error.manager.output_message = jpegNoOutput;
  if (setjmp(error.jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (!sizeAllowed(info.image_width, info.image_height)) return false;
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  p.width = static_cast<int>(info.output_width);
  p.height = static_cast<int>(info.output_height);
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  row.resize(static_cast<std::size_t>(p.width) * info.output_components);
  while (info.output_scanline < info.output_height) {
    std::size_t y = info.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
    std::uint32_t* out = &p.pixels[y * p.width];
    for (int x = 0; x < p.width; ++x) {
      const unsigned char* s = &row[static_cast<std::size_t>(x) * info.output_components];
      if (cmyk) {
        // Adobe writes CMYK JPEGs inverted: the stored values are 255 - ink
        std::uint32_t k = s[3];
        out[x] = premultiplied(s[0] * k / 255, s[1] * k / 255, s[2] * k / 255, 255);
      } else {
        out[x] = premultiplied(s[0], s[1], s[2], 255);
      }
    }
  }
  jpeg_finish_decompress(&info);
  return true;
}

std::optional<Picture> decodeJpeg(std::string_view bytes) {
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  JpegError error;
  std::vector<unsigned char> row;
  Picture p;
  bool ok = decodeJpegInto(bytes, info, error, row, p);
  jpeg_destroy_decompress(&info);
  if (!ok) return std::nullopt;
  return p;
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
    if (flags & 0x80) global = palette(2 << (flags & 7));
    int transparent = -1;
    while (pos_ < b_.size()) {
      int block = byte();
      if (block == 0x21) {
        int label = byte();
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
  int byte() { return pos_ < b_.size() ? static_cast<unsigned char>(b_[pos_++]) : (pos_++, 0); }
  int word() {
    int lo = byte();
    return lo | byte() << 8;
  }
  std::vector<std::uint32_t> palette(int entries) {
    std::vector<std::uint32_t> p(entries);
    for (auto& c : p) {
      std::uint32_t r = byte(), g = byte(), b = byte();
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
    if (screenW <= 0 || screenH <= 0) screenW = left + w, screenH = top + h;
    if (!sizeAllowed(screenW, screenH) || !sizeAllowed(w, h)) return std::nullopt;
    int minCode = byte();
    if (minCode < 2 || minCode > 8) return std::nullopt;
    std::string data;
    while (pos_ < b_.size()) {
      int n = byte();
      if (n == 0) break;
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
        if (next == (1 << size) && size < 12) ++size;
      }
      old = in;
    }
    return out;
  }

  std::string_view b_;
  std::size_t pos_ = 0;
};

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

std::string bareId(std::string_view id) {
  while (!id.empty() && (id.front() == ' ' || id.front() == '<')) id.remove_prefix(1);
  while (!id.empty() && (id.back() == ' ' || id.back() == '>')) id.remove_suffix(1);
  return std::string(id);
}

}  // namespace

std::optional<Picture> decodePicture(std::string_view bytes) {
  if (bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") return decodePng(bytes);
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return decodeJpeg(bytes);
  if (bytes.size() >= 6 && bytes.substr(0, 3) == "GIF") return GifReader(bytes).read();
  return std::nullopt;
}

std::string contentIdOf(std::string_view source) {
  if (!isMailPartSource(source)) return {};
  while (!source.empty() && std::isspace(static_cast<unsigned char>(source.front()))) source.remove_prefix(1);
  while (!source.empty() && std::isspace(static_cast<unsigned char>(source.back()))) source.remove_suffix(1);
  return bareId(percentDecoded(source.substr(4)));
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
    if (e.bitmap && bits) std::memcpy(bits, e.picture.pixels.data(), e.picture.pixels.size() * 4);
  }
  return e.bitmap;
}

void drawPicture(HDC dc, const Picture& picture, HBITMAP bitmap, const RECT& target) {
  int w = target.right - target.left, h = target.bottom - target.top;
  if (w <= 0 || h <= 0 || picture.width <= 0 || picture.height <= 0) return;
  if (!picture.opaque && bitmap) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, target.left, target.top, w, h, mem, 0, 0, picture.width, picture.height, blend);
    SelectObject(mem, old);
    DeleteDC(mem);
    return;
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = picture.width;
  bi.bmiHeader.biHeight = -picture.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  int oldMode = SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, target.left, target.top, w, h, 0, 0, picture.width, picture.height,
                picture.pixels.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(dc, oldMode);
}

}  // namespace ql::html
