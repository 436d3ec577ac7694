/*
 * Tests layoutPages, which breaks a PageDocument into pages of placed lines, with a TextMeasure
 * supplying widths, heights and ascents. The cases cover page breaks, word wrap and cutting,
 * indents and tab stops, headline and footer on each page, rules, and styled runs measured in
 * their own fonts. They also cover line height with raised or lowered runs, alignment, and margins
 * taken from a profile. The fake measures give round numbers, so every x and y can be checked
 * exactly.
 */
#include "print/page_layout.h"

#include <gtest/gtest.h>

#include "print/mail_document.h"

namespace ql::print {
namespace {

// Every character 100 twips wide, lines 200 twips high.
class FixedMeasure : public TextMeasure {
 public:
  int lineHeight(const FontSpec&) const override { return 200; }
  int textWidth(std::string_view text, const FontSpec&) const override { return static_cast<int>(text.size()) * 100; }
};

// A page with room for 10 characters and 5 lines (at 100 %).
PageStyle smallPage() {
  PageStyle s;
  // A 3000 × 2000 page with 500 at top and bottom and 1000 on each side. That leaves a text area
  // 1000 wide and 1000 high: 10 characters, and 5 lines of 200.
  s.page = {3000, 2000, 500, 500, 1000, 1000};
  // Tab stops fall every 300 from the left margin.
  s.tabStop = 300;
  return s;
}

std::vector<std::string> textsOf(const std::vector<Page>& pages) {
  std::vector<std::string> out;
  for (const auto& p : pages)
    for (const auto& l : p.lines) out.push_back(l.text());
  return out;
}

// Lines "Z1" to "Zn", joined by CRLF, with none after the last.
std::string numbered(int n) {
  std::string t;
  for (int i = 1; i <= n; ++i) t += "Z" + std::to_string(i) + "\r\n";
  t.resize(t.size() - 2);
  return t;
}

TEST(PageLayout, PagesBreakBetweenLinesNeverInsideOne) {
  FixedMeasure m;
  struct Case {
    const char* name;
    int lines, lineSpace;
    std::vector<int> perPage;
  } cases[] = {
      {"one line", 1, 100, {1}},
      {"exactly one page", 5, 100, {5}},
      {"one more", 6, 100, {5, 1}},
      {"twelve", 12, 100, {5, 5, 2}},
      {"double spacing", 6, 200, {3, 3}},
      {"one and a half", 5, 150, {3, 2}},
      {"half spacing", 10, 50, {9, 1}},
      {"spacing out of range is bounded", 6, 1000, {3, 3}},
  };
  // lineSpace is a percentage of the 200 line height. At 200 the step is 400, so lines sit at 500,
  // 900 and 1300 and a fourth would end past 1500. At 150 the step is 300: 3 lines. At 50 the step
  // is 100: 9 lines. 1000 is held down far enough to give the same 3 per page as double spacing.
  for (const auto& c : cases) {
    PageStyle s = smallPage();
    s.lineSpace = c.lineSpace;
    PageDocument doc;
    doc.paragraphs.push_back({numbered(c.lines)});
    auto pages = layoutPages(doc, s, m);
    std::vector<int> perPage;
    for (const auto& p : pages) {
      perPage.push_back(static_cast<int>(p.lines.size()));
      for (const auto& l : p.lines) {
        // Every line must lie wholly between the top margin and the height minus the bottom
        // margin.
        EXPECT_GE(l.y, s.page.top) << c.name;
        EXPECT_LE(l.y + 200, s.page.height - s.page.bottom) << c.name << " line " << l.text();
      }
    }
    EXPECT_EQ(perPage, c.perPage) << c.name;
    std::vector<std::string> want;
    for (int i = 1; i <= c.lines; ++i) want.push_back("Z" + std::to_string(i));
    EXPECT_EQ(textsOf(pages), want) << c.name;
  }
}

TEST(PageLayout, LongLinesWrapAtBlanksAndKeepEveryWord) {
  FixedMeasure m;
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"fits", "abc def", {"abc def"}},
      {"exact width", "abcde fghi", {"abcde fghi"}},
      {"wraps at the blank", "abcde fghij", {"abcde", "fghij"}},
      {"blanks at the break vanish", "abcdefgh   ijk", {"abcdefgh", "ijk"}},
      {"a word longer than the line is cut by characters", "abcdefghijklmnopqrstuvw", {"abcdefghij", "klmnopqrst", "uvw"}},
      {"leading blanks of a line stay", "  ab\r\n  cd", {"  ab", "  cd"}},
      {"empty lines count", "a\r\n\r\nb", {"a", "", "b"}},
      {"lone LF breaks too", "a\nb", {"a", "b"}},
  };
  // A line wraps at the last blank that fits, and blanks at the break vanish. Leading blanks of a
  // source line stay. A word wider than the line is cut after 10 characters. CRLF and a lone LF
  // both end a line, and an empty line still takes one.
  for (const auto& c : cases) {
    PageDocument doc;
    doc.paragraphs.push_back({c.text});
    EXPECT_EQ(textsOf(layoutPages(doc, smallPage(), m)), c.lines) << c.name;
  }
}

// Narrow "i", wide "m", the rest 100 twips.
class ProportionalMeasure : public TextMeasure {
 public:
  int lineHeight(const FontSpec&) const override { return 200; }
  int textWidth(std::string_view text, const FontSpec&) const override {
    int w = 0;
    for (char c : text) w += c == 'i' ? 50 : c == 'm' ? 150 : 100;
    return w;
  }
};

// A 3000-character word is laid out alone and between short words. Every line fits in 1000. A line
// of the word ends only where its next character would not fit. No non-blank character is lost or
// added.
TEST(PageLayout, LongWordsFillEachLineAsFarAsTheyFit) {
  ProportionalMeasure m;
  PageStyle s = smallPage();  // 1000 twips of width
  std::string word;
  // The index formula picks from "imxiimmx", mixing characters of 50, 100 and 150, so the fit
  // point moves from line to line.
  for (int i = 0; i < 3000; ++i) word += "imxiimmx"[(i * 7 + i / 5) % 8];
  for (const auto& text : {word, "ab " + word + " cd"}) {
    PageDocument doc;
    doc.paragraphs.push_back({text});
    auto lines = textsOf(layoutPages(doc, s, m));
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      int w = m.textWidth(lines[i], s.font);
      EXPECT_LE(w, 1000) << i;
      joined += lines[i];
      // no line of the word ends early: its next character would not have fitted
      if (i + 1 < lines.size() && lines[i].find(' ') == std::string::npos && lines[i + 1].find(' ') == std::string::npos) {
        EXPECT_GT(w + m.textWidth(lines[i + 1].substr(0, 1), s.font), 1000) << i;
      }
    }
    std::string expected;
    for (char c : text)
      if (c != ' ') expected += c;
    std::string got;
    for (char c : joined)
      if (c != ' ') got += c;
    EXPECT_EQ(got, expected);
  }
}

TEST(PageLayout, IndentsAndTabs) {
  FixedMeasure m;
  PageStyle s = smallPage();
  PageDocument doc;
  // hanging indent of 300: first line at the margin, wrapped lines 3 characters in
  doc.paragraphs.push_back({"Subject: ab cd ef", 300, -300});
  // The first TAB moves to the stop at 1300 for "x". Two more TABs pass 1600 and reach 1900 for
  // "y".
  doc.paragraphs.push_back({"\tx\t\ty"});
  auto pages = layoutPages(doc, s, m);
  ASSERT_EQ(pages.size(), 1u);
  const auto& lines = pages[0].lines;
  ASSERT_EQ(lines.size(), 4u);
  // "Subject: ab" would need 1100, so "Subject:" stands alone. The wrapped lines have 700 from the
  // indent, so "ab cd" fits and "ef" follows.
  EXPECT_EQ(lines[0].runs, (std::vector<TextRun>{{1000, "Subject:"}}));
  EXPECT_EQ(lines[1].runs, (std::vector<TextRun>{{1300, "ab cd"}}));
  EXPECT_EQ(lines[2].runs, (std::vector<TextRun>{{1300, "ef"}}));
  // stops every 300 twips from the margin
  EXPECT_EQ(lines[3].runs, (std::vector<TextRun>{{1300, "x"}, {1900, "y"}}));
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].y - lines[i - 1].y, 200);
}

// After CRLF, a lone CR or a leading line break, the next line starts at the margin as a new first
// line. A lone LF goes on at the hanging indent of 300.
TEST(PageLayout, EachHeaderLineStartsAtTheMarginAndALineFeedGoesOnIndented) {
  FixedMeasure m;
  PageStyle s = smallPage();
  struct Case {
    std::string text;
    std::vector<int> xs;  // first run of each placed line
  };
  const Case cases[] = {
      {"From: a\r\nTo: b\r\nSubject: ab cd ef", {1000, 1000, 1000, 1300, 1300}},
      {"a\rb", {1000, 1000}},
      {"item\nmore", {1000, 1300}},
      {"\r\nx", {1000, 1000}},
  };
  for (const auto& c : cases) {
    PageDocument doc;
    doc.paragraphs.push_back({c.text, 300, -300});
    auto pages = layoutPages(doc, s, m);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<int> xs;
    for (const auto& line : pages[0].lines) xs.push_back(line.runs.empty() ? 1000 : line.runs[0].x);
    EXPECT_EQ(xs, c.xs) << c.text;
  }
}

// The subject holds "<$Page>", which stays text in the headline, while the footer's code gets each
// page's number. 11 lines at 5 per page make 3 pages. The headline lies wholly inside the top
// margin, and the footer starts at or below the bottom of the text area.
TEST(PageLayout, HeadlineAndFooterOnEveryPageWithItsNumber) {
  FixedMeasure m;
  PageDocument doc;
  doc.headline = expandFields("<$Subject>", {"Betreff Seite <$Page>", "", ""}, FieldPlace::Headline);
  doc.footer = expandFields(defaultFooter(), {}, FieldPlace::Footer);
  doc.paragraphs.push_back({numbered(11)});
  auto pages = layoutPages(doc, smallPage(), m);
  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pages[i].number, i + 1);
    EXPECT_EQ(pages[i].headline.text(), "Betreff Seite <$Page>");
    EXPECT_EQ(pages[i].footer.text(), "Seite " + std::to_string(i + 1));
    EXPECT_LT(pages[i].headline.y + 200, smallPage().page.top + 1) << "headline inside the top margin";
    EXPECT_GE(pages[i].footer.y, smallPage().page.height - smallPage().page.bottom);
  }
  PageDocument none;
  none.paragraphs.push_back({"x"});
  auto plain = layoutPages(none, smallPage(), m);
  // With no patterns, headline and footer carry no runs.
  EXPECT_TRUE(plain[0].headline.runs.empty());
  EXPECT_TRUE(plain[0].footer.runs.empty());
}

// The margins leave zero width and less than one line of height. The text still comes out, one
// character per line and one line per page, and the blank is dropped: "abc de" gives 5 pages.
TEST(PageLayout, MarginsLeavingNoRoomStillMoveOn) {
  FixedMeasure m;
  PageStyle s = smallPage();
  s.page.left = 2000;
  s.page.right = 2000;  // no width left
  s.page.top = 1900;    // less than a line of height
  PageDocument doc;
  doc.paragraphs.push_back({"abc de"});
  auto pages = layoutPages(doc, s, m);
  std::string all;
  for (const auto& t : textsOf(pages)) all += t;
  EXPECT_EQ(all, "abcde");
  EXPECT_EQ(pages.size(), 5u);  // one character per line, one line per page
}

TEST(PageLayout, ARuleTakesALine) {
  FixedMeasure m;
  PageDocument doc;
  doc.paragraphs.push_back({"a"});
  // A rule paragraph becomes a line with no runs, flagged as a rule, and takes one line height of
  // 200.
  doc.paragraphs.push_back({"", 0, 0, true});
  doc.paragraphs.push_back({"b"});
  auto pages = layoutPages(doc, smallPage(), m);
  ASSERT_EQ(pages[0].lines.size(), 3u);
  EXPECT_FALSE(pages[0].lines[0].rule);
  EXPECT_TRUE(pages[0].lines[1].rule);
  EXPECT_TRUE(pages[0].lines[1].runs.empty());
  EXPECT_EQ(pages[0].lines[2].y - pages[0].lines[1].y, 200);
  EXPECT_EQ(pages[0].lines[2].text(), "b");
}

// Every character 100 twips wide, bold ones 150; a line is 20 twips per point, its baseline at
// four fifths of that.
class StyledMeasure : public TextMeasure {
 public:
  int lineHeight(const FontSpec& f) const override { return static_cast<int>(f.size * 20); }
  int ascent(const FontSpec& f) const override { return lineHeight(f) * 4 / 5; }
  int textWidth(std::string_view text, const FontSpec& f) const override {
    return static_cast<int>(text.size()) * (f.bold ? 150 : 100);
  }
};

PageStyle styledPage() {
  PageStyle s = smallPage();  // text from 1000 to 2000 twips
  s.font.size = 10;           // 200 twips a line
  return s;
}

TEST(PageLayout, StyledRunsAreMeasuredInTheirOwnFontAndBrokenAcrossRuns) {
  StyledMeasure m;
  // RunStyle fields in order: bold, italic, underline, strike-through, size, offset.
  const RunStyle plain{}, bold{true}, italic{false, true};
  struct Case {
    const char* name;
    std::vector<StyledText> text;
    std::vector<std::vector<TextRun>> lines;
  } cases[] = {
      {"a bold run starts after the plain one's measured width",
       {{"ab ", plain}, {"cd", bold}},
       {{{1000, "ab "}, {1300, "cd", bold, true}}}},
      {"the blank before a bold run is kept",
       {{"am ", plain}, {"14.", bold}},
       {{{1000, "am "}, {1300, "14.", bold, true}}}},
      {"a blank in the bold run is bold",
       {{"a", plain}, {" b", bold}},
       {{{1000, "a"}, {1100, " b", bold, true}}}},
      {"bold is wider, so the run goes to the next line where plain text would fit",
       {{"abcd ", plain}, {"efgh", bold}},
       {{{1000, "abcd"}}, {{1000, "efgh", bold}}}},
      {"the same text in plain fits on one line",
       {{"abcd ", plain}, {"efgh", plain}},
       {{{1000, "abcd efgh"}}}},
      {"a word across two runs moves whole",
       {{"xxxxxxx Ham", plain}, {"burg", bold}},
       {{{1000, "xxxxxxx"}}, {{1000, "Ham"}, {1300, "burg", bold, true}}}},
      {"a break on the blank between runs drops it",
       {{"abcdefghi ", plain}, {"jk", italic}},
       {{{1000, "abcdefghi"}}, {{1000, "jk", italic}}}},
      {"a break inside a bold run",
       {{"ab", plain}, {" cdef ghij", bold}},
       {{{1000, "ab"}, {1200, " cdef", bold, true}}, {{1000, "ghij", bold}}}},
      {"a run after a TAB is not joined",
       {{"a\t", plain}, {"b", bold}},
       {{{1000, "a"}, {1300, "b", bold}}}},
      {"a line break in one run, CR LF over two",
       {{"a\r", plain}, {"\nb", bold}, {"c\nd", italic}},
       {{{1000, "a"}}, {{1000, "b", bold}, {1150, "c", italic, true}}, {{1000, "d", italic}}}},
  };
  // Each run starts where the run before it ends, measured in that run's own font; for example "ab
  // " takes 300, so bold "cd" starts at 1300. Bold "efgh" is 600, which with "abcd " (500) passes
  // 1000 and wraps. A word split across runs moves whole. The TextRun's last value is set when a
  // run directly continues the run before it, but not after a TAB or at a line's start.
  for (const auto& c : cases) {
    PageDocument doc;
    doc.paragraphs.push_back({"", 0, 0, false, c.text});
    auto pages = layoutPages(doc, styledPage(), m);
    std::vector<std::vector<TextRun>> got;
    for (const auto& p : pages)
      for (const auto& l : p.lines) got.push_back(l.runs);
    EXPECT_EQ(got, c.lines) << c.name;
  }
}

TEST(PageLayout, ALineIsAsHighAsItsTallestRunWithOffsetsBounded) {
  StyledMeasure m;
  struct Case {
    const char* name;
    RunStyle second;  // the run after a plain "a"
    int height, ascent;
  } cases[] = {
      {"plain", {}, 200, 160},
      {"twice the size", {false, false, false, false, 20}, 400, 320},
      {"raised small run", {false, false, false, false, 5, -100}, 220, 180},
      {"lowered small run", {false, false, false, false, 5, 100}, 280, 160},
      {"a raise beyond a line is kept to one line", {false, false, false, false, 5, -100000}, 320, 280},
      {"a drop beyond a line is kept to one line", {false, false, false, false, 5, 100000}, 380, 160},
  };
  // Height and ascent come from the tallest part of the line. A size-5 run is 100 high with ascent
  // 80. Raised by 100, its top is 180 above the baseline, giving 180 + 40 = 220. Lowered by 100,
  // it reaches 120 below the baseline, giving 160 + 120 = 280. Offsets are held to one body line
  // of 200, so the extreme cases give 280 + 40 = 320 and 160 + 220 = 380.
  for (const auto& c : cases) {
    PageDocument doc;
    doc.paragraphs.push_back({"", 0, 0, false, {{"a", {}}, {"b", c.second}}});
    doc.paragraphs.push_back({"next"});
    auto pages = layoutPages(doc, styledPage(), m);
    ASSERT_EQ(pages.size(), 1u) << c.name;
    const auto& lines = pages[0].lines;
    ASSERT_EQ(lines.size(), 2u) << c.name;
    EXPECT_EQ(lines[0].height, c.height) << c.name;
    EXPECT_EQ(lines[0].ascent, c.ascent) << c.name;
    EXPECT_EQ(lines[1].y - lines[0].y, c.height) << c.name;
    EXPECT_EQ(lines[1].height, 200) << c.name;
  }
}

TEST(PageLayout, HtmlBodiesKeepTheirStylesOnThePage) {
  StyledMeasure m;
  PrintProfile p;
  p.font.size = 10;
  struct Case {
    const char* name;
    std::string html;
    std::string text;  // the first line read back
    std::vector<RunStyle> styles;
  } cases[] = {
      {"bold after a blank", "am <b>14. M\xe4rz</b>", "am 14. M\xe4rz", {{}, {true}}},
      {"italic, underline and strike-through", "<i>a</i> <u>b</u><strike>c</strike>", "a bc",
       {{false, true}, {}, {false, false, true}, {false, false, false, true}}},
  };
  PageStyle wide = styledPage();
  wide.page.width = 6000;  // 4000 twips of text
  for (const auto& c : cases) {
    PageDocument doc;
    // htmlParagraphs walks the HTML with the profile's font. Its runs reach the page with their
    // styles, and the blank before "<b>" stays in the plain run.
    doc.paragraphs = htmlParagraphs(c.html, p, 4000);
    auto pages = layoutPages(doc, wide, m);
    ASSERT_FALSE(pages[0].lines.empty()) << c.name;
    const auto& line = pages[0].lines[0];
    EXPECT_EQ(line.text(), c.text) << c.name;
    std::vector<RunStyle> styles;
    for (const auto& r : line.runs) styles.push_back(r.style);
    EXPECT_EQ(styles, c.styles) << c.name;
  }

  // SUP and SUB are smaller and moved; however deep they nest, the line stays within three
  // body lines.
  for (const std::string& html : {std::string("x<sup>2</sup>"), std::string("x<sub>2</sub>"),
                                  "x" + std::string(200, ' ') + [] {
                                    std::string t;
                                    for (int i = 0; i < 40; ++i) t += "<sup>s";
                                    return t;
                                  }()}) {
    PageDocument doc;
    doc.paragraphs = htmlParagraphs(html, p, 1000);
    auto pages = layoutPages(doc, styledPage(), m);
    const auto& line = pages[0].lines[0];
    ASSERT_GE(line.runs.size(), 2u) << html;
    // The second run is the SUP or SUB one: smaller than 10, moved off the baseline, and the line
    // taller than 200 but at most three body lines. For the deep nest the 200 blanks collapse to
    // one, so the "s" runs share the first line.
    EXPECT_LT(fontOf(p.font, line.runs[1].style).size, 10) << html;
    EXPECT_NE(line.runs[1].style.offset, 0) << html;
    EXPECT_GT(line.height, 200) << html;
    EXPECT_LE(line.height, 3 * 200) << html;
  }
}

TEST(PageLayout, CentredAndRightAlignedLinesTakeTheRoomLeftOver) {
  StyledMeasure m;
  const RunStyle plain{}, bold{true};
  struct Case {
    const char* name;
    int align;
    std::vector<std::vector<int>> xs;  // the runs' x on each line
  } cases[] = {
      {"left", 0, {{1000}, {1000, 1300}}},
      {"centred", 1, {{1100}, {1275, 1575}}},
      {"right", 2, {{1200}, {1550, 1850}}},
  };
  for (const auto& c : cases) {
    PageDocument doc;
    // lines of 1000 twips: "abcdefgh" leaves 200 over, "ab " and a bold "c" 550
    Paragraph para{"", 0, 0, false, {{"abcdefgh ab ", plain}, {"c", bold}}};
    para.align = c.align;
    doc.paragraphs.push_back(para);
    auto pages = layoutPages(doc, styledPage(), m);
    std::vector<std::vector<int>> xs;
    for (const auto& l : pages[0].lines) {
      xs.emplace_back();
      for (const auto& r : l.runs) xs.back().push_back(r.x);
    }
    // Centred lines move by half the room left over, right-aligned lines by all of it. "abcdefgh"
    // is 800, leaving 200, so it starts at 1100 or 1200. "ab " plus bold "c" is 450, leaving 550,
    // so "ab " starts at 1275 or 1550 and "c" 300 later.
    EXPECT_EQ(xs, c.xs) << c.name;
  }
  // the walk's alignment reaches the page
  PrintProfile p;
  p.font.size = 10;
  PageDocument doc;
  doc.paragraphs = htmlParagraphs("<p align=right>abc</p>", p, 1000);
  auto pages = layoutPages(doc, styledPage(), m);
  ASSERT_EQ(pages[0].lines.size(), 1u);
  // "abc" is 300 wide, so right alignment starts it at 2000 - 300.
  EXPECT_EQ(pages[0].lines[0].runs[0].x, 2000 - 300);
}

TEST(PageLayout, MarginsFromTheProfile) {
  PrintProfile p;
  p.top = 2.5f;
  p.left = 2;
  p.right = 1;
  p.bottom = -3;
  // Margins are centimetres at 567 twips each: 2.5 gives 1417.5, which becomes 1418; 2 gives 1134;
  // 1 gives 567. A negative margin becomes 0.
  auto g = pageWithMargins(PageGeometry{}, p);
  EXPECT_EQ(g.top, 1418);
  EXPECT_EQ(g.left, 1134);
  EXPECT_EQ(g.right, 567);
  EXPECT_EQ(g.bottom, 0);
}

}  // namespace
}  // namespace ql::print
