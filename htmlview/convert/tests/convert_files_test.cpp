/*
 * Tests the file-level wrapper around HtmlToRtf. It covers converting an HTML file on disk into an
 * RTF file, mapping IMG sources to pictures in the HTML's folder, and normalising output lines.
 * Each test works in a TempDir: it writes its input there, calls convertHtmlFileToRtf and reads
 * the result back. The picture test checks the embedded bitmap pixel by pixel against
 * html::decodePicture run on the same fixture. The failure test checks that a failed conversion
 * leaves no file at the output path.
 */
#include "htmlview/convert/convert_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/tests/temp_dir.h"
#include "htmlview/convert/html_to_rtf.h"
#include "htmlview/picture.h"

namespace ql::htmlview {
namespace {

using ql::testing::TempDir;
using ql::testing::readFile;

// Fixture pictures are read from the folder named by the QL_PICTURE_FIXTURES macro.
std::string fixture(const std::string& name) {
  return readFile(std::string(QL_PICTURE_FIXTURES) + "/" + name);
}

TEST(ConvertFiles, PictureSourcesStayInTheFolder) {
  struct Case {
    const char* src;
    std::optional<std::string> file;
  };
  // pictureFileOf takes an IMG SRC and the folder prefix, and yields a path only for a bare file
  // name in that folder. Surrounding blanks are trimmed, a cid: prefix is dropped and %20 is
  // decoded. Absolute, drive and network paths, URL schemes, "..", percent-encoded dots and
  // slashes, sub-folders and an empty name all give none.
  const std::vector<Case> cases = {
      {"a.png", "F/a.png"},
      {"  a.png ", "F/a.png"},
      {"cid:a.png", "F/a.png"},
      {"my%20pic.png", "F/my pic.png"},
      {"/etc/passwd", std::nullopt},
      {"C:\\Windows\\win.ini", std::nullopt},
      {"C:win.ini", std::nullopt},
      {"\\\\server\\share\\a.png", std::nullopt},
      {"//server/share/a.png", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"http://example.com/a.png", std::nullopt},
      {"../a.png", std::nullopt},
      {"..", std::nullopt},
      {"%2e%2e%2fa.png", std::nullopt},
      {"sub/a.png", std::nullopt},
      {"cid:", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(pictureFileOf(c.src, "F/"), c.file);
  }
}

TEST(ConvertFiles, LinesTrimmedAndEndedByCrLf) {
  struct Case {
    std::string rtf;
    std::string file;
  };
  // A lone LF or CR ends a line just as CRLF does. Blanks, tabs and the control byte are trimmed
  // from both ends of each line, and empty inner lines are kept. Every line, the last one
  // included, ends in CRLF, and empty input stays empty.
  const std::vector<Case> cases = {
      {"{\\rtf1 a}", "{\\rtf1 a}\r\n"},
      {"  {a\t \r\n  b \x01\r\n\r\nc\nd\re  ", "{a\r\nb\r\n\r\nc\r\nd\r\ne\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trimmedLines(c.rtf), c.file) << c.rtf;
}

// The hexadecimal picture data after "\pict...", decoded.
std::string pictureBytes(const std::string& rtf) {
  // Assumes a picture is present. The hex data starts on the line after the \pict header and runs
  // up to the " }" that closes the group.
  std::size_t at = rtf.find("\\pict");
  std::size_t start = rtf.find("\r\n", at) + 2;
  std::size_t end = rtf.find(" }", start);
  std::string hex = rtf.substr(start, end - start);
  std::string bytes;
  // Two hex digits make one byte; an odd last digit is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Reads n bytes at `at` as a little-endian unsigned number, shifting in the highest byte first.
// For example, bytes 28 00 00 00 give 40.
std::uint32_t le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

TEST(ConvertFiles, PicturesBesideTheHtmlBecomeBitmaps) {
  TempDir dir;
  struct Case {
    const char* file;
    int width, height;
  };
  for (Case c : {Case{"pixels.png", 4, 2}, Case{"halves.jpg", 16, 8}}) {
    SCOPED_TRACE(c.file);
    std::string bytes = fixture(c.file);
    dir.write(c.file, bytes);
    std::string html = dir.write("m.html", std::string("<p>before<img src=\"") + c.file + "\">after");
    ASSERT_TRUE(convertHtmlFileToRtf(html, dir.file("m.rtf")));
    std::string rtf = readFile(dir.file("m.rtf"));
    // The width-bytes value is (width / 16 + 1) * 2 in integer arithmetic. That gives 2 for the
    // 4-pixel-wide picture and 4 for the 16-pixel-wide one.
    std::string head = "{\\pict\\dibitmap0\\picw" + std::to_string(c.width) + "\\pich" +
                       std::to_string(c.height) + "\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes" +
                       std::to_string((c.width / 16 + 1) * 2) + "\r\n";
    EXPECT_NE(rtf.find("before " + head), std::string::npos) << rtf.substr(0, 600);
    EXPECT_NE(rtf.find("}\r\nafter"), std::string::npos);

    std::string dib = pictureBytes(rtf);
    std::uint32_t stride = c.width * 4;
    // Size is a 40-byte header, then four bytes per pixel per row, then the tail. That makes 40 +
    // 16 * 2 + 4 = 76 for the 4 by 2 picture and 40 + 64 * 8 + 4 = 556 for the 16 by 8 one.
    ASSERT_EQ(dib.size(), 40 + stride * c.height + 4);  // four bytes for Wine's reader
    // Checks the header fields at offsets 0, 4, 8, 14 and 20: header size, width, positive height,
    // 32 bits per pixel and image size.
    EXPECT_EQ(le(dib, 0, 4), 40u);
    EXPECT_EQ(le(dib, 4, 4), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(le(dib, 8, 4), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(le(dib, 14, 2), 32u);
    EXPECT_EQ(le(dib, 20, 4), stride * c.height);
    // each pixel as the decoder gives it, laid on white, rows bottom-up
    std::optional<html::Picture> p = html::decodePicture(bytes);
    ASSERT_TRUE(p);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // px holds alpha in its top byte, and back, 255 minus alpha, is added to each colour
        // channel. An opaque pixel keeps its colour, while a fully transparent all-zero pixel
        // becomes 255 in every channel.
        std::uint32_t px = p->at(x, y), back = 255 - (px >> 24);
        // Picture row y sits at bitmap row height - 1 - y. Each pixel is stored as blue, green,
        // red and a zero byte.
        std::size_t at = 40 + (c.height - 1 - y) * stride + x * 4;
        EXPECT_EQ(le(dib, at, 1), (px & 0xFF) + back) << x << "," << y;
        EXPECT_EQ(le(dib, at + 1, 1), ((px >> 8) & 0xFF) + back);
        EXPECT_EQ(le(dib, at + 2, 1), ((px >> 16) & 0xFF) + back);
        EXPECT_EQ(le(dib, at + 3, 1), 0u);
      }
  }
}

TEST(ConvertFiles, NoPictureFromElsewhere) {
  TempDir dir, other;
  std::string outside = other.write("p.png", fixture("pixels.png"));
  dir.write("broken.png", "\x89PNG\r\n\x1a\n broken");
  // Covers sources outside the HTML's folder, a file that does not decode, a missing file and a
  // network URL. Each must yield no picture, while the conversion itself still reports success.
  for (const std::string& src : {outside, "file://" + outside, "../" + other.path().filename().string() + "/p.png",
                                 std::string("broken.png"), std::string("missing.png"),
                                 std::string("http://127.0.0.1:9/p.png")}) {
    SCOPED_TRACE(src);
    std::string html = dir.write("m.html", "a<img src=\"" + src + "\">b");
    ASSERT_TRUE(convertHtmlFileToRtf(html, dir.file("m.rtf")));
    std::string rtf = readFile(dir.file("m.rtf"));
    EXPECT_EQ(rtf.find("\\pict"), std::string::npos);
    // "ab" being adjacent shows that the IMG left nothing between the two letters, not even a
    // blank.
    EXPECT_NE(rtf.find("ab\\par }\r\n"), std::string::npos) << rtf;
  }
}

TEST(ConvertFiles, WritesTheConverterOutputTrimmed) {
  TempDir dir;
  const std::string html = "<html><body>\r\n<p>Gr\xFC\xDF\x65 <b>an</b>\r\n alle</p><table><tr><td>x</table>";
  std::string in = dir.write("m.html", html);
  ASSERT_TRUE(convertHtmlFileToRtf(in, dir.file("m.rtf")));
  std::string rtf = readFile(dir.file("m.rtf"));
  // The file written must equal trimmedLines applied to the in-memory conversion of the same
  // bytes.
  EXPECT_EQ(rtf, trimmedLines(HtmlToRtf().convertToString(html)));
  // Single bytes above 127 come through as \'hh of the same value. The line break and blank inside
  // the paragraph shrink to the single blank after \b0.
  EXPECT_NE(rtf.find("Gr\\'fc\\'dfe \\b an\\b0  alle"), std::string::npos) << rtf;
}

TEST(ConvertFiles, FailureLeavesNoOutput) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // The conversions given this valid input can fail only because of their output path.
  std::string good = dir.write("m.html", "<b>x</b>");
  const std::vector<Case> cases = {
      {"missing input", dir.file("missing.html"), dir.file("out1.rtf")},
      {"input is a folder", dir.dir(), dir.file("out2.rtf")},
      {"output folder missing", good, dir.file("no/such/out.rtf")},
      {"output is a folder", good, dir.dir() + "sub"},
  };
  std::filesystem::create_directory(dir.file("sub"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both outputs get old content before every case. This checks that a failed conversion removes
    // a file already at the output path, rather than just leaving it.
    dir.write("out1.rtf", "old");
    dir.write("out2.rtf", "old");
    EXPECT_FALSE(convertHtmlFileToRtf(c.in, c.out));
    // The folder case is left out here because the folder itself still exists after the call.
    if (c.out != dir.dir() + "sub") {
      EXPECT_FALSE(std::filesystem::exists(c.out));
    }
  }
}

}  // namespace
}  // namespace ql::htmlview
