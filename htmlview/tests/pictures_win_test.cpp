/*
 * Tests the decoding of mail pictures and their lookup by content id. decodePicture runs on PNG,
 * GIF and JPEG fixtures read from the QL_HTML_FIXTURES folder, and on cut-short, empty and
 * oversized input it must refuse or stay consistent. A PictureSet is filled by content id and then
 * queried by image source, for sizes and for Windows bitmaps. Expected pixels are compared channel
 * by channel with a tolerance, because JPEG decoding is lossy.
 */
#include "htmlview/pictures_win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ql::html {
namespace {

// Reads the whole file in binary. An unreadable or empty fixture fails the calling test but still
// returns the empty string.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QL_HTML_FIXTURES) + "/" + name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

struct Pixel {
  int x, y;
  std::uint32_t argb;  // colours multiplied by alpha
};

// Compares the four 8-bit channels separately. With tolerance 24 each channel may differ by up to
// 24; with 0 the values must match exactly.
bool similar(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

TEST(Pictures, DecodesPngJpegAndTheFirstGifFrame) {
  struct Case {
    const char* file;
    int width, height;
    bool opaque;
    int tolerance;  // JPEG is lossy
    std::vector<Pixel> pixels;
  } cases[] = {
      {"pixels.png", 4, 2, false, 0,
       {{0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {2, 0, 0xFF0000FF}, {3, 0, 0x00000000},
        {0, 1, 0xFFFFFFFF}, {1, 1, 0xFF000000}, {2, 1, 0x80404040}, {3, 1, 0xFFFFFF00}}},
      {"pixels.gif", 4, 2, false, 0,
       {{0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {2, 0, 0xFF0000FF}, {3, 0, 0x00000000},
        {0, 1, 0xFFFFFFFF}, {1, 1, 0xFF000000}, {2, 1, 0xFF808080}, {3, 1, 0xFFFFFF00}}},
      // interlaced: its fifth row (red) comes third in the file
      {"interlaced.gif", 3, 9, true, 0,
       {{0, 0, 0xFF0000FF}, {1, 2, 0xFF0000FF}, {2, 3, 0xFF0000FF}, {0, 4, 0xFFFF0000}, {2, 4, 0xFFFF0000},
        {1, 5, 0xFF0000FF}, {2, 8, 0xFF0000FF}}},
      {"halves.jpg", 16, 8, true, 24,
       {{1, 1, 0xFFE01010}, {6, 6, 0xFFE01010}, {9, 1, 0xFF1010E0}, {14, 6, 0xFF1010E0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::optional<Picture> p = decodePicture(fixture(c.file));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, c.width);
    EXPECT_EQ(p->height, c.height);
    EXPECT_EQ(p->opaque, c.opaque);
    // The buffer must hold exactly width times height values before at() is sampled; the ASSERT
    // ends the test otherwise.
    ASSERT_EQ(p->pixels.size(), static_cast<std::size_t>(c.width * c.height));
    for (const Pixel& px : c.pixels) {
      EXPECT_TRUE(similar(p->at(px.x, px.y), px.argb, c.tolerance))
          << px.x << "," << px.y << ": " << std::hex << p->at(px.x, px.y) << " instead of " << px.argb;
    }
  }
}

TEST(Pictures, BrokenAndHugePicturesAreRefused) {
  // cut short anywhere: no crash, and a picture only of the size the header gives
  for (const char* file : {"pixels.png", "pixels.gif", "interlaced.gif", "halves.jpg"}) {
    std::string whole = fixture(file);
    std::optional<Picture> full = decodePicture(whole);
    ASSERT_TRUE(full);
    // Every prefix of the file, from empty to one byte short, is decoded. A prefix may be refused,
    // but a picture that comes back must keep the full width and a pixel count matching its own
    // size.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      std::optional<Picture> p = decodePicture(std::string_view(whole).substr(0, cut));
      if (p) {
        EXPECT_EQ(p->width, full->width) << file << " cut at " << cut;
        EXPECT_EQ(p->pixels.size(), static_cast<std::size_t>(p->width) * p->height);
      }
    }
  }
  EXPECT_FALSE(decodePicture(""));
  EXPECT_FALSE(decodePicture("<html>no picture</html>"));
  // Bytes that begin with a PNG signature but hold only zeros after it must be refused.
  EXPECT_FALSE(decodePicture(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0')));
  // a GIF that claims 65535 x 65535 pixels is not allocated
  std::string huge("GIF89a\xFF\xFF\xFF\xFF\x00\x00\x00", 13);
  huge += std::string("\x2C\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x02\x02\x44\x01\x00\x3B", 16);
  EXPECT_FALSE(decodePicture(huge));
}

TEST(Pictures, OnlyPartsOfTheMailAreFound) {
  struct Case {
    const char* source;
    const char* id;  // empty: no picture of the mail
  } cases[] = {
      {"cid:logo@example.com", "logo@example.com"},
      {"  CID:logo%40example.com ", "logo@example.com"},
      {"cid:<logo@example.com>", "logo@example.com"},
      {"https://example.com/logo.png", ""},
      {"http://example.com/logo@example.com", ""},
      {"file:///C:/logo.png", ""},
      {"C:\\logo.png", ""},
      {"logo@example.com", ""},
  };
  // The id is added with angle brackets and later found through sources without them. add refuses
  // bytes that decode to no picture.
  PictureSet set;
  ASSERT_TRUE(set.add("<logo@example.com>", fixture("pixels.png")));
  EXPECT_FALSE(set.add("text@example.com", "just text"));
  for (const Case& c : cases) {
    EXPECT_EQ(contentIdOf(c.source), c.id) << c.source;
    std::optional<Size> size = set.sizeOf(c.source);
    // A size is expected exactly for the cases with a non-empty id, since only those name the
    // added picture.
    EXPECT_EQ(size.has_value(), *c.id != 0) << c.source;
    if (size) {
      EXPECT_EQ(size->width, 4);
    }
  }
  // The refused text was never stored, so its id finds nothing.
  EXPECT_FALSE(set.sizeOf("cid:text@example.com"));

  // the bitmap holds the decoded pixels, top row first
  HBITMAP bitmap = set.bitmap("cid:logo@example.com");
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION dib{};
  // GetObject fills the whole DIBSECTION only for a DIB section bitmap, which makes bmBits
  // readable here.
  ASSERT_EQ(GetObject(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
  EXPECT_EQ(dib.dsBm.bmWidth, 4);
  EXPECT_EQ(dib.dsBm.bmHeight, 2);
  // The first 32-bit value must equal pixel (0,0) that the decode test expects from pixels.png.
  EXPECT_EQ(static_cast<const std::uint32_t*>(dib.dsBm.bmBits)[0], 0xFFFF0000u);
  // A web source names no part of the mail and gives no bitmap.
  EXPECT_EQ(set.bitmap("https://example.com/logo.png"), nullptr);
}

}  // namespace
}  // namespace ql::html
