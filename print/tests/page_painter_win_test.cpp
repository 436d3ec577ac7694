// The page painter on a bitmap: text and rules where the layout put them, nothing in the
// margins, the same picture through an enhanced metafile, and the GDI measure agreeing with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "print/page_painter_win.h"
#include "print/text_measure_win.h"

namespace ql::print {
namespace {

constexpr int kDpi = 96;

// A white page-sized 32-bit bitmap at kDpi.
class Canvas {
 public:
  Canvas(int twipsWide, int twipsHigh)
      : w_(MulDiv(twipsWide, kDpi, 1440)), h_(MulDiv(twipsHigh, kDpi, 1440)) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w_;
    bi.bmiHeader.biHeight = -h_;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc_ = CreateCompatibleDC(nullptr);
    bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bmp_);
    RECT r{0, 0, w_, h_};
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  int width() const { return w_; }
  int height() const { return h_; }
  bool dark(int x, int y) const {
    GdiFlush();
    DWORD p = bits_[y * w_ + x];
    return ((p & 0xff) + ((p >> 8) & 0xff) + ((p >> 16) & 0xff)) < 3 * 160;
  }
  // Dark pixels inside [x0,x1) x [y0,y1).
  int darkIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) n += dark(x, y);
    return n;
  }
  std::vector<DWORD> pixels() const {
    GdiFlush();
    return std::vector<DWORD>(bits_, bits_ + w_ * h_);
  }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
  DWORD* bits_ = nullptr;
};

PageStyle smallPage() {
  PageStyle s;
  s.page = {7200, 7200, 1440, 1440, 1440, 1440};  // 5 x 5 inches, 1-inch margins
  s.font = FontSpec{"Courier New", 12};
  return s;
}

Page samplePage(const GdiTextMeasure& measure, const PageStyle& s) {
  int lh = measure.lineHeight(s.font);
  Page page;
  page.headline = PlacedLine{400, {TextRun{1440, "Kopfzeile"}}};
  page.lines.push_back(PlacedLine{1440, {TextRun{1440, "Gr\xfc\xdf" "e"}, TextRun{2880, "WWWW"}}});
  page.lines.push_back(PlacedLine{1440 + lh, {}, true});
  page.footer = PlacedLine{6400, {TextRun{1440, "Seite 1"}}};
  return page;
}

TEST(GdiTextMeasureTest, WidthsGrowWithTextAndSizeAndAgreeWithEdges) {
  GdiTextMeasure m;
  FontSpec nine{"Courier New", 9}, eighteen{"Courier New", 18};
  // Twips do not depend on a device: twice the size is twice the width, and a fixed-pitch
  // face is between a third and two thirds of an em (9 pt = 180 twips) per character.
  int w9 = m.textWidth("abcdefghij", nine), w18 = m.textWidth("abcdefghij", eighteen);
  EXPECT_GT(w9, 10 * 60);
  EXPECT_LT(w9, 10 * 120);
  EXPECT_NEAR(w18, 2 * w9, 20);
  EXPECT_EQ(m.textWidth("iiii", nine), m.textWidth("WWWW", nine));
  EXPECT_NEAR(m.lineHeight(eighteen), 2 * m.lineHeight(nine), 20);
  EXPECT_GE(m.lineHeight(nine), 180);  // at least the em
  EXPECT_LT(m.lineHeight(nine), 180 * 3 / 2);
  std::vector<int> edges = m.edges(ansiToWide("\xe4\xf6\xfc"), nine);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges.back(), m.textWidth("\xe4\xf6\xfc", nine));
  EXPECT_EQ(m.textWidth("", nine), 0);
}

TEST(PagePainterTest, DrawsEveryPartWhereTheLayoutPutItAndNothingInTheMargins) {
  GdiTextMeasure measure;
  PageStyle s = smallPage();
  Page page = samplePage(measure, s);
  Canvas c(s.page.width, s.page.height);
  DeviceMapping m{kDpi, kDpi, 0, 0};
  PagePainter(s, measure).paint(c.dc(), page, m);

  int lh = MulDiv(measure.lineHeight(s.font), kDpi, 1440);
  int left = m.x(1440), right = m.x(7200 - 1440);
  struct Band {
    const char* what;
    int y;
    int x0, x1;
  };
  const Band inked[] = {
      {"headline", m.y(400), left, left + m.x(measure.textWidth("Kopfzeile", s.font))},
      {"first run", m.y(1440), left, m.x(1440 + measure.textWidth("Gr\xfc\xdf" "e", s.font))},
      {"second run", m.y(1440), m.x(2880), m.x(2880 + measure.textWidth("WWWW", s.font))},
      {"footer", m.y(6400), left, m.x(1440 + measure.textWidth("Seite 1", s.font))},
  };
  for (const Band& b : inked) EXPECT_GT(c.darkIn(b.x0, b.y, b.x1, b.y + lh), 10) << b.what;
  // Between the two runs of the first line there is no ink.
  EXPECT_EQ(c.darkIn(m.x(1440 + measure.textWidth("Gr\xfc\xdf" "e", s.font)) + 2, m.y(1440), m.x(2880) - 1, m.y(1440) + lh), 0);
  // The rule spans the text area at half the line height and stops at the margins.
  int ruleY = m.y(1440 + measure.lineHeight(s.font) + measure.lineHeight(s.font) / 2);
  EXPECT_TRUE(c.dark(left + 1, ruleY));
  EXPECT_TRUE(c.dark((left + right) / 2, ruleY));
  EXPECT_TRUE(c.dark(right - 2, ruleY));
  EXPECT_FALSE(c.dark(left - 3, ruleY));
  EXPECT_FALSE(c.dark(right + 3, ruleY));
  // Left margin and right margin stay white.
  EXPECT_EQ(c.darkIn(0, 0, left - 1, c.height()), 0);
  EXPECT_EQ(c.darkIn(right + 2, 0, c.width(), c.height()), 0);
}

TEST(PagePainterTest, ColourAndOriginAreTheDevices) {
  GdiTextMeasure measure;
  PageStyle s = smallPage();
  s.font.color = RGB(255, 0, 0);
  Page page;
  page.lines.push_back(PlacedLine{1440, {TextRun{1440, "MMMM"}}});
  Canvas c(s.page.width, s.page.height);
  // A printer whose printable area starts half an inch in: the page corner is left of and above it.
  DeviceMapping m{kDpi, kDpi, -kDpi / 2, -kDpi / 2};
  PagePainter(s, measure).paint(c.dc(), page, m);
  int lh = MulDiv(measure.lineHeight(s.font), kDpi, 1440);
  EXPECT_GT(c.darkIn(kDpi / 2, kDpi / 2, kDpi, kDpi / 2 + lh), 10);
  EXPECT_EQ(c.darkIn(kDpi, kDpi, c.width(), c.height()), 0);
  bool red = false;
  for (DWORD p : c.pixels()) red = red || ((p >> 16 & 0xff) > 200 && (p >> 8 & 0xff) < 60 && (p & 0xff) < 60);
  EXPECT_TRUE(red);
}

TEST(PagePainterTest, AMetafileRecordingPlaysBackAsTheDirectDrawing) {
  GdiTextMeasure measure;
  PageStyle s = smallPage();
  Page page = samplePage(measure, s);
  DeviceMapping m{kDpi, kDpi, 0, 0};
  Canvas direct(s.page.width, s.page.height);
  PagePainter(s, measure).paint(direct.dc(), page, m);

  Canvas played(s.page.width, s.page.height);
  // The frame is in 0.01 mm: the page's size.
  RECT frame{0, 0, MulDiv(s.page.width, 2540, 1440), MulDiv(s.page.height, 2540, 1440)};
  HDC rec = CreateEnhMetaFileW(played.dc(), nullptr, &frame, nullptr);
  ASSERT_NE(rec, nullptr);
  PagePainter(s, measure).paint(rec, page, m);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, nullptr);
  RECT target{0, 0, played.width(), played.height()};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc(), emf, &target));
  DeleteEnhMetaFile(emf);

  // Playing back scales from the reference device by a rounding's worth: the ink of each band
  // of the page (headline, body, footer) agrees in place and amount.
  int lh = MulDiv(measure.lineHeight(s.font), kDpi, 1440);
  const int bands[] = {m.y(400), m.y(1440), m.y(1440) + lh, m.y(6400)};
  for (int y : bands) {
    int a = direct.darkIn(0, y - 2, direct.width(), y + lh + 2);
    int b = played.darkIn(0, y - 2, played.width(), y + lh + 2);
    EXPECT_GT(a, 10) << y;
    EXPECT_NEAR(b, a, a / 5 + 5) << y;
  }
  EXPECT_EQ(played.darkIn(0, 0, m.x(1440) - 2, played.height()), 0);
}

// What a metafile draws: each text with the font it was drawn in and its reference point.
struct DrawnText {
  std::string text;
  LOGFONTW font;
  POINT at;
};
struct Recording {
  std::map<DWORD, LOGFONTW> fonts;
  LOGFONTW current{};
  std::vector<DrawnText> texts;
};
int CALLBACK recordText(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM out) {
  auto& r = *reinterpret_cast<Recording*>(out);
  if (rec->iType == EMR_EXTCREATEFONTINDIRECTW) {
    const auto* f = reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(rec);
    r.fonts[f->ihFont] = f->elfw.elfLogFont;
  } else if (rec->iType == EMR_SELECTOBJECT) {
    auto it = r.fonts.find(reinterpret_cast<const EMRSELECTOBJECT*>(rec)->ihObject);
    if (it != r.fonts.end()) r.current = it->second;
  } else if (rec->iType == EMR_EXTTEXTOUTW) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(rec);
    const auto* chars = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(rec) + t->emrtext.offString);
    std::string text;
    for (DWORD i = 0; i < t->emrtext.nChars; ++i) text += static_cast<char>(chars[i]);
    r.texts.push_back({text, r.current, {t->emrtext.ptlReference.x, t->emrtext.ptlReference.y}});
  }
  return 1;
}

TEST(PagePainterTest, EachRunIsDrawnInItsOwnFontOnTheLinesBaseline) {
  GdiTextMeasure measure;
  PageStyle s = smallPage();
  const RunStyle plain{}, bold{true}, italic{false, true}, underline{false, false, true}, strike{false, false, false, true},
      sup{false, false, false, false, 7, -120}, sub{false, false, false, false, 7, 60};
  Page page;
  PlacedLine line{1440, {}, false, 400, 300};
  int x = 1440;
  for (const auto& [text, style] : std::vector<std::pair<std::string, RunStyle>>{
           {"am ", plain}, {"fett", bold}, {"schr", italic}, {"unter", underline}, {"durch", strike}, {"hoch", sup}, {"tief", sub}}) {
    line.runs.push_back(TextRun{x, text, style, true});
    x += measure.textWidth(text, fontOf(s.font, style));
  }
  page.lines.push_back(line);

  HDC screen = GetDC(nullptr);
  RECT frame{0, 0, MulDiv(s.page.width, 2540, 1440), MulDiv(s.page.height, 2540, 1440)};
  HDC rec = CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
  ReleaseDC(nullptr, screen);
  ASSERT_NE(rec, nullptr);
  DeviceMapping m;  // twips
  PagePainter(s, measure).paint(rec, page, m);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, nullptr);
  Recording r;
  EnumEnhMetaFile(nullptr, emf, &recordText, &r, nullptr);
  DeleteEnhMetaFile(emf);

  struct Want {
    const char* text;
    bool bold, italic, underline, strike;
    bool smaller;
    int baseline;  // twips from the page's top
  } wants[] = {
      {"am ", false, false, false, false, false, 1740},   {"fett", true, false, false, false, false, 1740},
      {"schr", false, true, false, false, false, 1740},   {"unter", false, false, true, false, false, 1740},
      {"durch", false, false, false, true, false, 1740},  {"hoch", false, false, false, false, true, 1620},
      {"tief", false, false, false, false, true, 1800},
  };
  ASSERT_EQ(r.texts.size(), std::size(wants));
  LONG bodyHeight = r.texts[0].font.lfHeight;
  EXPECT_LT(bodyHeight, 0);  // character height, the profile's points
  for (std::size_t i = 0; i < std::size(wants); ++i) {
    const auto& got = r.texts[i];
    const Want& w = wants[i];
    EXPECT_EQ(got.text, w.text);
    EXPECT_EQ(got.font.lfWeight >= FW_BOLD, w.bold) << w.text;
    EXPECT_EQ(got.font.lfItalic != 0, w.italic) << w.text;
    EXPECT_EQ(got.font.lfUnderline != 0, w.underline) << w.text;
    EXPECT_EQ(got.font.lfStrikeOut != 0, w.strike) << w.text;
    EXPECT_EQ(std::abs(got.font.lfHeight) < std::abs(bodyHeight), w.smaller) << w.text;
    EXPECT_EQ(got.at.y, w.baseline) << w.text;
    EXPECT_EQ(got.at.x, line.runs[i].x) << w.text;
  }
}

}  // namespace
}  // namespace ql::print
