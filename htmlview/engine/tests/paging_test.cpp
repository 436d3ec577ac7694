#include "htmlview/engine/paging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlview/engine/parser.h"

namespace ql::html {
namespace {

// 8 pixels a character at 16 pixels; lines 16 high
class FixedMeasure final : public TextMeasure {
 public:
  int width(const FontSpec& font, std::string_view text) override {
    return static_cast<int>(text.size()) * (font.size / 2);
  }
  FontMetrics metrics(const FontSpec& font) override {
    return {font.size * 3 / 4, font.size - font.size * 3 / 4};
  }
};

class OnePicture final : public ImageSizes {
 public:
  std::optional<Size> sizeOf(std::string_view src) override {
    if (src == "cid:tall") return Size{20, 100};
    return std::nullopt;
  }
};

Layout lay(const std::string& html, Document& doc) {
  doc = parseHtml(html);
  resolveStyles(doc);
  FixedMeasure measure;
  OnePicture pictures;
  LayoutOptions options;
  options.viewportWidth = 300;
  options.images = &pictures;
  return layoutDocument(doc, measure, options);
}

std::string lines(int n) {
  std::string html = "<body style='margin:0'>";
  for (int i = 0; i < n; ++i) html += "<div>line " + std::to_string(i) + "</div>";
  return html;
}

TEST(Paging, PagesEndAboveTheLineThatWouldBeCut) {
  struct Case {
    std::string html;
    int pageHeight;
    std::vector<int> starts;
  } cases[] = {
      // lines at 0, 16, 32...: a 40-pixel page holds two and ends above the third
      {lines(10), 40, {0, 32, 64, 96, 128}},
      {lines(10), 48, {0, 48, 96, 144}},   // three lines exactly
      {lines(10), 160, {0}},                // all on one page
      {lines(10), 15, {0, 15, 30, 45, 60, 75, 90, 105, 120, 135, 150}},  // lines taller than a page are cut
      // a picture taller than the page, at the top of the document: cut where the page ends,
      // and the line after it moves to the next page whole
      {"<body style='margin:0'><img src='cid:tall'><div>after</div>", 55, {0, 55, 100}},  // the picture's line ends at 100
      // the picture below a line goes to the second page whole
      {"<body style='margin:0'><div>before</div><img src='cid:tall'>", 110, {0, 16}},
  };
  for (const Case& c : cases) {
    Document doc;
    Layout layout = lay(c.html, doc);
    EXPECT_EQ(pageStarts(layout, c.pageHeight), c.starts) << c.html << " / " << c.pageHeight;
  }
}

TEST(Paging, NoLineCrossesAPageEdgeAndThePagesCoverTheDocument) {
  std::string table = "<table border=1>";
  for (int r = 0; r < 12; ++r)
    table += "<tr><td>cell " + std::to_string(r) + "<td><font size=6>big</font> text<br>second";
  table += "</table>";
  const std::string docs[] = {lines(30), table,
                              "<ul><li>one<li>two<ol><li>three<li>four</ol></ul><p>" +
                                  std::string(600, 'x') + " words to break</p><hr><pre>a\nb\nc</pre>"};
  for (const std::string& html : docs) {
    Document doc;
    Layout layout = lay(html, doc);
    for (int pageHeight : {37, 50, 64, 101}) {
      std::vector<int> starts = pageStarts(layout, pageHeight);
      ASSERT_FALSE(starts.empty());
      EXPECT_EQ(starts.front(), 0);
      for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GT(starts[i], starts[i - 1]);
        EXPECT_LE(starts[i], starts[i - 1] + pageHeight);
      }
      EXPECT_GE(starts.back() + pageHeight, layout.height);
      for (const Piece& p : layout.pieces) {
        if (p.kind != Piece::Kind::Text || p.rect.height > pageHeight) continue;
        for (int s : starts) {
          EXPECT_FALSE(p.rect.y < s && p.rect.bottom() > s)
              << "\"" << p.text << "\" at " << p.rect.y << ".." << p.rect.bottom() << " cut at " << s;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ql::html
