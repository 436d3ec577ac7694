/*
 * Tests walkHtml, which turns an HTML body into paragraphs of styled runs at body size 10 and
 * width 9000. The cases cover the text it keeps or drops, entities, lists, rules, PRE and tables.
 * They also cover the styles, fonts and alignment carried into the runs, and the limits on list
 * indents and SUP/SUB nesting that come from html_bounds.
 */
#include "print/html_walk.h"

#include <gtest/gtest.h>

#include <tuple>

#include "print/html_bounds.h"

namespace ql::print {
namespace {

// Reduces each paragraph to its text, and a rule to the marker "<rule>", so one case can compare a
// whole walk as a list of strings.
std::vector<std::string> textsOf(std::string_view html) {
  std::vector<std::string> out;
  for (const auto& p : walkHtml(html, 10, 9000)) out.push_back(p.rule ? "<rule>" : p.text());
  return out;
}

TEST(HtmlWalk, TextOfTheParagraphs) {
  struct Case {
    const char* name;
    std::string html;
    std::vector<std::string> paragraphs;
  } cases[] = {
      {"plain text", "Hallo  Welt", {"Hallo Welt"}},
      {"line breaks are blanks", "Hallo\r\n\r\nWelt\n", {"Hallo Welt "}},
      {"paragraphs", "<p>Eins</p><P>Zwei", {"Eins", "Zwei"}},
      {"BR inside a paragraph", "a<br>b", {"a\nb"}},
      {"entities", "&lt;b&gt; &amp; &NBSP;x &copy;&reg;&trade;", {"<b> &  x \xa9\xae\x99"}},
      {"numeric entity", "&#65;&#252;x", {"A\xfcx"}},
      {"unknown entity keeps its name", "&auml;", {"auml;"}},
      {"numeric entity without a semicolon", "&#65 weiter", {"A weiter"}},
      {"HTML without BODY prints nothing", "<html><head>x</head>Text", {}},
      {"BODY without HTML is dropped with its content", "<body>Text</body>", {}},
      {"HTML and BODY", "<HTML><head><title>T</title></head><body bgcolor=x>Text</BODY>danach", {"Text"}},
      {"a link is dropped with its text", "Siehe <a href=\"x\">hier</a> unten", {"Siehe unten"}},
      {"DIV and SPAN vanish", "<DIV>a</DIV><SPAN>b</SPAN>", {"ab"}},
      {"a lone tag is skipped", "a<img src=x>b", {"ab"}},
      {"an unclosed tag ends the text", "a<b", {"a"}},
      {"ordered list", "<OL><LI>eins</LI><LI>zwei</LI></OL>", {"    1.\teins", "    2.\tzwei"}},
      {"bullets", "<UL><LI>a<LI>b</UL>", {"    \x95\ta", "    \x95\tb"}},
      {"rule", "a<hr>b", {"a", "<rule>", "b"}},
      {"preformatted text stays", "x<PRE>  a\r\n   b</PRE>y", {"x", "  a\r\n   b", "y"}},
      {"table rows with their cells", "<TABLE border=1><TR><TD>a</TD><TD><b>b</b>&gt;</TD></TR><tr><td>c<br>d</td></tr></TABLE>",
       {"a\tb>", "c\nd"}},
      {"table without its end is walked tag by tag", "<TABLE><TR><TD>a", {"a"}},
      {"control characters dropped", std::string("a\x01\x02") + "b", {"ab"}},
  };
  // The cases show these rules. Blanks and line breaks collapse to one blank. Once HTML appears,
  // only BODY content is kept, and a BODY without HTML drops everything. An unknown entity loses
  // only its '&'. An unclosed '<' ends the text. A list item starts with four blanks, its marker
  // and a TAB. PRE keeps its line breaks. Each table row becomes a paragraph whose cells are
  // joined by TAB, with BR as "\n".
  for (const auto& c : cases) EXPECT_EQ(textsOf(c.html), c.paragraphs) << c.name;
}

TEST(HtmlWalk, StylesAndAlignment) {
  // P starts a paragraph: align=center gives 1 and "right", even quoted, gives 2. The text after
  // </p> forms a paragraph of its own with align 0. The misnested </b></i> still closes both
  // styles, which leaves four runs: plain, bold, bold-italic, plain.
  auto ps = walkHtml("<p align=center>a<b>b<i>c</b></i>d</p>e<P ALIGN=\"right\">f", 10, 9000);
  ASSERT_EQ(ps.size(), 3u);
  ASSERT_EQ(ps[0].runs.size(), 4u);
  EXPECT_EQ(ps[0].align, 1);
  EXPECT_FALSE(ps[0].runs[0].bold);
  EXPECT_TRUE(ps[0].runs[1].bold);
  EXPECT_TRUE(ps[0].runs[2].bold && ps[0].runs[2].italic);
  EXPECT_FALSE(ps[0].runs[3].bold || ps[0].runs[3].italic);
  EXPECT_EQ(ps[1].align, 0);
  EXPECT_EQ(ps[2].align, 2);
}

// In a table each cell keeps its own styles, size and face, and every cell after the first starts
// its run with the TAB.
TEST(HtmlWalk, TableCellsCarryTheirFonts) {
  struct Case {
    const char* name;
    std::string html;
    std::vector<StyledRun> cells;  // text, styles, size, face
  } cases[] = {
      {"plain cells in the body font", "<table><tr><td>a</td><td>b</td></tr></table>",
       {{"a", false, false, false, false, 10}, {"\tb", false, false, false, false, 10}}},
      {"styles anywhere in a cell", "<table><tr><td>x <b>a</b></td><td><i>b</i><u>c</u></td><td><strike>d</strike></td></tr></table>",
       {{"x a", true, false, false, false, 10}, {"\tbc", false, true, true, false, 10}, {"\td", false, false, false, true, 10}}},
      {"a FONT tag's face and size", "<table><tr><td><font face=\"Times New Roman, serif\" size=3>a</font></td></tr></table>",
       {{"a", false, false, false, false, 12, 0, "Times New Roman"}}},
      {"a style's family and size", "<table><tr><td><span style=\"font-family: 'Arial'; font-size: 14pt\">a</span></td></tr></table>",
       {{"a", false, false, false, false, 14, 0, "Arial"}}},
      {"a size that is no number keeps the body's", "<table><tr><td><font size=+1>a</font></td></tr></table>",
       {{"a", false, false, false, false, 10}}},
  };
  for (const auto& c : cases) {
    // FONT face takes the first name of its list, and size=3 becomes 12. A CSS font-size in pt is
    // used as it stands. "+1" is no number, so the body's 10 stays.
    auto ps = walkHtml(c.html, 10, 9000);
    ASSERT_EQ(ps.size(), 1u) << c.name;
    const auto& runs = ps[0].runs;
    ASSERT_EQ(runs.size(), c.cells.size()) << c.name;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto& got = runs[i];
      const auto& want = c.cells[i];
      EXPECT_EQ(got.text, want.text) << c.name << " " << i;
      EXPECT_EQ(std::make_tuple(got.bold, got.italic, got.underline, got.strikethrough),
                std::make_tuple(want.bold, want.italic, want.underline, want.strikethrough))
          << c.name << " " << i;
      EXPECT_EQ(got.size, want.size) << c.name << " " << i;
      EXPECT_EQ(got.face, want.face) << c.name << " " << i;
    }
  }
}

// 40 nested lists. Each level adds kListIndentStep, with a first line hanging back by one step.
// From the sixth level on, the indent stays at 9000 / 3 = 3000, while the item still shows its
// marker and text.
TEST(HtmlWalk, DeepListsStayOnThePage) {
  std::string html;
  for (int i = 0; i < 40; ++i) html += "<UL><LI>Ebene " + std::to_string(i);
  auto ps = walkHtml(html, 10, 9000);
  ASSERT_EQ(ps.size(), 40u);
  EXPECT_EQ(ps[0].leftIndent, kListIndentStep);
  EXPECT_EQ(ps[0].firstLineIndent, -kListIndentStep);
  EXPECT_EQ(ps[3].leftIndent, 4 * kListIndentStep);
  for (const auto& p : ps) EXPECT_LE(p.leftIndent, 3000);
  EXPECT_EQ(ps.back().leftIndent, 3000);
  EXPECT_EQ(ps.back().text(), "    \x95\tEbene 39");
}

// 30 nested SUPs give 32 runs: "a", thirty "x" and "z". No run is smaller than the third level's
// 10/1.8³ or raised further than the three shifts added up. After the closings, "z" is back at
// size 10 and offset 0.
TEST(HtmlWalk, StackedSubAndSupStayReadable) {
  std::string html = "a";
  for (int i = 0; i < 30; ++i) html += "<SUP>x";
  for (int i = 0; i < 30; ++i) html += "</SUP>";
  html += "z";
  auto ps = walkHtml(html, 10, 9000);
  ASSERT_EQ(ps.size(), 1u);
  const auto& runs = ps[0].runs;
  ASSERT_EQ(runs.size(), 32u);
  for (const auto& r : runs) {
    EXPECT_GE(r.size, 10 / 1.8 / 1.8 / 1.8 - 1e-9);
    EXPECT_GE(r.offset, -150 - 83 - 46);
  }
  EXPECT_DOUBLE_EQ(runs.back().size, 10);
  EXPECT_EQ(runs.back().offset, 0);
  EXPECT_EQ(runs.back().text, "z");
}

}  // namespace
}  // namespace ql::print
