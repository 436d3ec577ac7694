/*
 * Turns PNG, JPEG and GIF bytes into premultiplied 0xAARRGGBB pixels, choosing the decoder from
 * the leading signature bytes. PNG goes through libpng's simplified API as 8-bit RGBA. JPEG goes
 * through libjpeg, with its error exit turned into a longjmp so that a broken stream returns false
 * instead of ending the process. Each decoder checks the header's size against kMaxPicturePixels
 * before allocating pixels, and a failure gives no picture rather than part of one.
 */
#include "htmlview/picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace ql::html {
namespace {

// Scales each colour by alpha/255 in integers, so r=200 at a=128 becomes 200*128/255 = 100; opaque
// pixels skip the arithmetic and keep their exact values.
std::uint32_t premultiplied(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  if (a != 255) {
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

// The product is taken in long long, so two large sides cannot overflow before the limit is
// compared; a zero or negative side is refused too.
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
  // Asking for RGBA makes libpng convert palette, grey and 16-bit images, so the loop below always
  // reads four bytes per pixel.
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
    // A single pixel below full alpha sends the whole picture through AlphaBlend when drawn.
    if (s[3] != 255) p.opaque = false;
  }
  return p;
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
  // err points at manager, the first member of JpegError, so the cast reaches the jump buffer
  // beside it.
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
  // Any later libjpeg error comes back here with a nonzero value; the caller still destroys info.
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
        // Each stored value times the stored K gives the RGB value: stored C=255 with K=128 gives
        // red 255*128/255 = 128.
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
  // Runs on success and failure alike, outside the function that holds the jump buffer, so
  // libjpeg's memory is released either way.
  jpeg_destroy_decompress(&info);
  if (!ok) return std::nullopt;
  return p;
}

}  // namespace

std::optional<Picture> decodePicture(std::string_view bytes) {
  if (bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") return decodePng(bytes);
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return decodeJpeg(bytes);
  if (bytes.size() >= 6 && bytes.substr(0, 3) == "GIF") return decodeGif(bytes);
  return std::nullopt;
}

}  // namespace ql::html
