#include "print/page_layout.h"

#include <gtest/gtest.h>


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
  s.page = {3000, 2000, 500, 500, 1000, 1000};
  s.tabStop = 300;
  return s;
}

std::vector<std::string> textsOf(const std::vector<Page>& pages) {
  std::vector<std::string> out;
  for (const auto& p : pages)
    for (const auto& l : p.lines) out.push_back(l.text());
  return out;
}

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

TEST(PageLayout, LongWordsFillEachLineAsFarAsTheyFit) {
  ProportionalMeasure m;
  PageStyle s = smallPage();  // 1000 twips of width
  std::string word;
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
  doc.paragraphs.push_back({"\tx\t\ty"});
  auto pages = layoutPages(doc, s, m);
  ASSERT_EQ(pages.size(), 1u);
  const auto& lines = pages[0].lines;
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].runs, (std::vector<TextRun>{{1000, "Subject:"}}));
  EXPECT_EQ(lines[1].runs, (std::vector<TextRun>{{1300, "ab cd"}}));
  EXPECT_EQ(lines[2].runs, (std::vector<TextRun>{{1300, "ef"}}));
  // stops every 300 twips from the margin
  EXPECT_EQ(lines[3].runs, (std::vector<TextRun>{{1300, "x"}, {1900, "y"}}));
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].y - lines[i - 1].y, 200);
}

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
  EXPECT_TRUE(plain[0].headline.runs.empty());
  EXPECT_TRUE(plain[0].footer.runs.empty());
}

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

TEST(PageLayout, MarginsFromTheProfile) {
  PrintProfile p;
  p.top = 2.5f;
  p.left = 2;
  p.right = 1;
  p.bottom = -3;
  auto g = pageWithMargins(PageGeometry{}, p);
  EXPECT_EQ(g.top, 1418);
  EXPECT_EQ(g.left, 1134);
  EXPECT_EQ(g.right, 567);
  EXPECT_EQ(g.bottom, 0);
}

}  // namespace
}  // namespace ql::print
