#include "htmlview/print_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlview/engine/parser.h"

namespace ql::html {
namespace {

// Pages painted into a white bitmap of the paper's size, kept as 0xRRGGBB pixels.
class BitmapPages final : public PageTarget {
 public:
  BitmapPages(int width, int height) : width_(width), height_(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~BitmapPages() override {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  bool beginPage(int number) override {
    numbers.push_back(number);
    std::fill(bits_, bits_ + static_cast<std::size_t>(width_) * height_, 0xFFFFFFu);
    return true;
  }
  bool endPage(int) override {
    GdiFlush();
    pages.emplace_back(bits_, bits_ + static_cast<std::size_t>(width_) * height_);
    for (auto& p : pages.back()) p &= 0xFFFFFF;
    return true;
  }
  // the box around everything not white on a page: left, top, right, bottom (exclusive)
  RECT ink(std::size_t page) const {
    RECT r{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (pages[page][static_cast<std::size_t>(y) * width_ + x] != 0xFFFFFF) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
  std::vector<int> numbers;
  std::vector<std::vector<std::uint32_t>> pages;

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  std::uint32_t* bits_ = nullptr;
};

std::string longMail() {
  std::string html = "<body style='margin:0'><h2>Kontoauszug</h2><table border=1 width=100%>";
  for (int i = 1; i <= 90; ++i)
    html += "<tr><td>Posten " + std::to_string(i) + "</td><td bgcolor=#e0e0ff>" + std::to_string(i * 7) + ",00 EUR</td></tr>";
  return html + "</table><p>Ende des Auszugs.</p>";
}

int mmToPixels(int mm, int dpi) { return (mm * dpi * 10 + 127) / 254; }

TEST(Printing, PagesStayWithinTheMarginsAndTheRange) {
  struct Paper {
    int dpi;
    int offset;  // unprintable edge, in device pixels
  } papers[] = {{96, 0}, {150, 12}};
  for (const Paper& paper : papers) {
    SCOPED_TRACE(paper.dpi);
    // A5 paper, so that the pictures stay small
    PaperGeometry g{mmToPixels(148, paper.dpi), mmToPixels(210, paper.dpi), paper.offset, paper.offset,
                    paper.dpi, paper.dpi};
    int w = g.paperWidth - 2 * paper.offset, h = g.paperHeight - 2 * paper.offset;
    PrintRequest request;
    request.margins = {20, 15, 10, 25};
    Document doc = parseHtml(longMail());
    BitmapPages all(w, h);
    PrintResult whole = printDocument(all.dc(), doc, g, request, &all);
    ASSERT_TRUE(whole.ok);
    ASSERT_GE(whole.pages, 3);
    EXPECT_EQ(whole.printed, whole.pages);
    ASSERT_EQ(all.pages.size(), static_cast<std::size_t>(whole.pages));
    std::vector<int> numbers;
    for (int i = 1; i <= whole.pages; ++i) numbers.push_back(i);
    EXPECT_EQ(all.numbers, numbers);
    // every page has ink, none outside the margins (device pixels of the printable area)
    RECT area{mmToPixels(20, paper.dpi) - paper.offset, mmToPixels(15, paper.dpi) - paper.offset,
              g.paperWidth - mmToPixels(10, paper.dpi) - paper.offset,
              g.paperHeight - mmToPixels(25, paper.dpi) - paper.offset};
    for (std::size_t i = 0; i < all.pages.size(); ++i) {
      RECT ink = all.ink(i);
      ASSERT_LT(ink.left, ink.right) << "page " << i + 1 << " is empty";
      EXPECT_GE(ink.left, area.left - 1) << "page " << i + 1;
      EXPECT_GE(ink.top, area.top - 1) << "page " << i + 1;
      EXPECT_LE(ink.right, area.right + 1) << "page " << i + 1;
      EXPECT_LE(ink.bottom, area.bottom + 1) << "page " << i + 1;
      // the table fills the width between the margins; on the pages after the first (where
      // the heading's margin comes first) the rows start at the top margin
      EXPECT_LE(ink.left, area.left + 2) << "page " << i + 1;
      EXPECT_GE(ink.right, area.right - 2) << "page " << i + 1;
      if (i > 0) {
        EXPECT_LE(ink.top, area.top + 2) << "page " << i + 1;
      }
    }
    // a range prints the same pages as the whole document has there
    BitmapPages some(w, h);
    request.firstPage = 2;
    request.lastPage = 3;
    PrintResult part = printDocument(some.dc(), doc, g, request, &some);
    EXPECT_TRUE(part.ok);
    EXPECT_EQ(part.pages, whole.pages);
    EXPECT_EQ(part.printed, 2);
    EXPECT_EQ(some.numbers, (std::vector<int>{2, 3}));
    ASSERT_EQ(some.pages.size(), 2u);
    EXPECT_TRUE(some.pages[0] == all.pages[1]);
    EXPECT_TRUE(some.pages[1] == all.pages[2]);
    // a range past the end prints nothing; an open end prints to the last page
    BitmapPages none(w, h);
    request.firstPage = whole.pages + 1;
    request.lastPage = 0;
    EXPECT_EQ(printDocument(none.dc(), doc, g, request, &none).printed, 0);
    BitmapPages tail(w, h);
    request.firstPage = whole.pages - 1;
    EXPECT_EQ(printDocument(tail.dc(), doc, g, request, &tail).printed, 2);
    ASSERT_EQ(tail.pages.size(), 2u);
    EXPECT_TRUE(tail.pages[1] == all.pages.back());
  }
}

TEST(Printing, TextSizeFollowsTheDeviceResolution) {
  // the same document is as tall in millimetres at 96 and at 192 dots per inch
  int heights[2] = {};
  int dpis[2] = {96, 192};
  for (int i = 0; i < 2; ++i) {
    PaperGeometry g{mmToPixels(148, dpis[i]), mmToPixels(210, dpis[i]), 0, 0, dpis[i], dpis[i]};
    BitmapPages pages(g.paperWidth, g.paperHeight);
    Document doc = parseHtml("<body style='margin:0'><p style='font-size:40px'>Gro&szlig;</p>");
    PrintRequest request;
    ASSERT_EQ(printDocument(pages.dc(), doc, g, request, &pages).printed, 1);
    RECT ink = pages.ink(0);
    heights[i] = ink.bottom - ink.top;
  }
  EXPECT_GT(heights[0], 15);
  EXPECT_NEAR(heights[1], 2 * heights[0], 4);
}

}  // namespace
}  // namespace ql::html
