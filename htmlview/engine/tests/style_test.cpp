/*
 * Tests that parsing followed by resolveStyles turns presentational attributes, style attributes
 * and a subset of CSS selectors into the computed Style of an element, and that the colour and
 * length readers accept or reject the expected texts. Each table case parses its markup, resolves
 * styles, finds the element with id "t" by a depth-first search and passes that element's Style to
 * the case's check lambda. SCOPED_TRACE labels each failure with the case name. The colour and
 * length tests call parseColour and parseLength directly.
 */
#include "htmlview/engine/style.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "htmlview/engine/css.h"
#include "htmlview/engine/parser.h"

namespace ql::html {
namespace {

// Pre-order search: a node is tested before its children, so with duplicate ids the first in
// document order wins. The `v &&` guard covers nodes without an id, and the function returns null
// when nothing matches.
const Node* findId(const Node& n, std::string_view id) {
  if (const std::string* v = n.attribute("id"); v && *v == id) return &n;
  for (const auto& c : n.children) {
    if (const Node* f = findId(*c, id)) return f;
  }
  return nullptr;
}

struct StyleCase {
  const char* name;
  const char* html;  // the element under test has id "t"
  // Receives the resolved Style of the "t" element and runs its own EXPECTs, so each case checks
  // only the fields it cares about.
  std::function<void(const Style&)> check;
};

// Cases run in order inside one TEST, and a failed EXPECT does not stop later cases. The cascade
// cases cover these rules: an id beats a class, which beats a type; of equal rules the later one
// in the sheet wins, whatever the class order in the attribute; inline style beats the sheet; and
// !important beats inline style.
const StyleCase kCases[] = {
    {"font attributes", "<font id=t color=red size=5 face=\"Verdana, Arial\">x</font>",
     [](const Style& s) {
       EXPECT_EQ(s.color, 0xFF0000u);
       // Legacy size 5 gives 24 px. In the next case, -1 is counted from 3 rather than from the
       // enclosing +2, giving size 2 at 13 px. The default size 3 is 16 px, as the
       // compatibility-mode case shows.
       EXPECT_EQ(s.fontSize, 24);
       // Only the first name of the comma-separated face list is kept.
       EXPECT_EQ(s.fontFamily, "Verdana");
     }},
    {"relative font sizes count from size 3, not from the enclosing font",
     "<font size=+2><font id=t size=-1>x</font></font>", [](const Style& s) { EXPECT_EQ(s.fontSize, 13); }},
    {"colours without #", "<body bgcolor=ffcc00><p id=t>x", [](const Style& s) { EXPECT_EQ(s.background, kNoColour); }},
    {"cell attributes", "<table><tr valign=bottom><td id=t bgcolor=\"#00FF00\" align=center width=50% height=20 nowrap>x</table>",
     [](const Style& s) {
       // The cell's display comes from the td tag alone.
       EXPECT_EQ(s.display, Display::TableCell);
       EXPECT_EQ(s.background, 0x00FF00u);
       EXPECT_EQ(s.textAlign, TextAlign::Center);
       EXPECT_EQ(s.verticalAlign, VerticalAlign::Bottom);  // from the row
       // The percentage is kept as a unit plus a value of 50, not converted to pixels while styles
       // are resolved.
       EXPECT_EQ(s.width.unit, Length::Unit::Percent);
       EXPECT_EQ(s.width.value, 50);
       // The bare attribute value 20 is read as pixels, so resolving it yields 20.
       EXPECT_EQ(s.height.resolve(0, -1), 20);
       // The boolean nowrap attribute, which has no value, maps to NoWrap.
       EXPECT_EQ(s.whiteSpace, WhiteSpace::NoWrap);
     }},
    {"cells are centred vertically by default", "<table><tr><td id=t>x</table>",
     [](const Style& s) { EXPECT_EQ(s.verticalAlign, VerticalAlign::Middle); }},
    {"table attributes reach the cells", "<table cellpadding=5 cellspacing=0 border=1><tr><td id=t>x</table>",
     [](const Style& s) {
       // cellpadding on the table turns into padding on every side of each cell, and border=1
       // gives each cell a 1 px border.
       EXPECT_EQ(s.padding.left, 5);
       EXPECT_EQ(s.padding.top, 5);
       EXPECT_EQ(s.border.left, 1);
     }},
    {"table attributes", "<table id=t cellspacing=0 border=3 width=600 align=center bgcolor=navy><tr><td>x</table>",
     [](const Style& s) {
       // On the table itself, cellspacing=0 is kept as 0 rather than replaced by a default.
       EXPECT_EQ(s.cellSpacing, 0);
       EXPECT_EQ(s.border.top, 3);
       EXPECT_EQ(s.width.resolve(0, -1), 600);
       // align=center on a table sets both side margins to auto instead of setting textAlign.
       EXPECT_TRUE(s.marginLeftAuto && s.marginRightAuto);
       // The colour name navy reads as 0x000080.
       EXPECT_EQ(s.background, 0x000080u);
     }},
    {"style attribute",
     "<div id=t style=\"color:#123456; background:#fff url('a;b.png') no-repeat; font:italic bold 12pt/1.5 'Segoe UI', Arial;"
     " text-decoration:underline; margin:1px 2px; padding:3px 4px 5px 6px; border:2px solid blue\">x</div>",
     [](const Style& s) {
       EXPECT_EQ(s.color, 0x123456u);
       // Only the colour of the background shorthand is taken. The semicolon inside the quoted url
       // must not end the declaration, or the rest of the attribute would be misread.
       EXPECT_EQ(s.background, 0xFFFFFFu);
       EXPECT_TRUE(s.bold);
       EXPECT_TRUE(s.italic);
       // 12pt is converted at 96/72 px per point: 12 * 96 / 72 = 16.
       EXPECT_EQ(s.fontSize, 16);
       // The first family of the font shorthand is kept, with its quotes removed.
       EXPECT_EQ(s.fontFamily, "Segoe UI");
       EXPECT_TRUE(s.underline);
       EXPECT_EQ(s.margin.top, 1);
       EXPECT_EQ(s.margin.right, 2);
       // Two margin values expand to top and bottom 1 and right and left 2.
       EXPECT_EQ(s.margin.bottom, 1);
       EXPECT_EQ(s.margin.left, 2);
       // Four padding values are read in top, right, bottom, left order.
       EXPECT_EQ(s.padding.top, 3);
       EXPECT_EQ(s.padding.right, 4);
       EXPECT_EQ(s.padding.bottom, 5);
       EXPECT_EQ(s.padding.left, 6);
       // The border shorthand sets the 2 px width on every side and blue as 0x0000FF.
       EXPECT_EQ(s.border.left, 2);
       EXPECT_EQ(s.borderColor, 0x0000FFu);
     }},
    {"rgb() and short hex", "<p id=t style='color: rgb(255, 0, 10); background-color: #0f0'>",
     [](const Style& s) {
       // rgb(255, 0, 10) packs to 0xFF000A, and the short #0f0 doubles each digit to 0x00FF00.
       EXPECT_EQ(s.color, 0xFF000Au);
       EXPECT_EQ(s.background, 0x00FF00u);
     }},
    {"type, class and id selectors by specificity", "<style>#t{color:blue} .c{color:red} p{color:green}</style><p id=t class=c>",
     [](const Style& s) { EXPECT_EQ(s.color, 0x0000FFu); }},
    {"the later of equal rules", "<style>.a{color:red} .b{color:green}</style><p id=t class='b a'>",
     [](const Style& s) { EXPECT_EQ(s.color, 0x008000u); }},
    {"descendant combinator", "<style>div p { color: red }</style><div><span><p id=t>x</p></span></div>",
     [](const Style& s) { EXPECT_EQ(s.color, 0xFF0000u); }},
    {"descendant combinator needs the ancestor", "<style>div p { color: red }</style><p id=t>x</p>",
     [](const Style& s) { EXPECT_EQ(s.color, 0x000000u); }},
    {"child combinator", "<style>td>p{color:red} td > span{color:blue}</style><table><tr><td><span><p id=t>x</table>",
     [](const Style& s) { EXPECT_EQ(s.color, 0x0000FFu); }},
    {"compound selectors", "<style>p.a.b{color:red} p.a{color:blue} table td.x#t{font-weight:bold}</style>"
                           "<table><tr><td class=x id=t><p class='a'>x</table>",
     [](const Style& s) { EXPECT_TRUE(s.bold); }},
    {"inline style beats the sheet", "<style>#t{color:red}</style><p id=t style='color:blue'>",
     [](const Style& s) { EXPECT_EQ(s.color, 0x0000FFu); }},
    {"important beats inline style", "<style>p{color:red !important}</style><p id=t style='color:blue'>",
     [](const Style& s) { EXPECT_EQ(s.color, 0xFF0000u); }},
    {"style rules beat attributes", "<style>td{background-color:blue}</style><table><tr><td id=t bgcolor=red>x</table>",
     [](const Style& s) { EXPECT_EQ(s.background, 0x0000FFu); }},
    {"unsupported selectors and @-blocks are skipped",
     "<style>p:hover{color:red} @media screen { p {color:red} } p + p{color:red} [id]{color:red} p { font-style: italic }</style><p id=t>",
     [](const Style& s) {
       // p:hover, the @media block, p + p and [id] are each skipped without breaking the parse.
       // The colour therefore stays the default 0x000000, and the last rule still applies italic.
       EXPECT_EQ(s.color, 0x000000u);
       EXPECT_TRUE(s.italic);
     }},
    {"comments in sheets", "<style><!-- /* p{color:red} */ p{color:green} --></style><p id=t>",
     [](const Style& s) { EXPECT_EQ(s.color, 0x008000u); }},
    {"inherited and not inherited", "<div style='color:red;background:yellow;border:1px solid;text-align:right'><p id=t>",
     [](const Style& s) {
       // Colour and text alignment pass down from the div; background and border do not.
       EXPECT_EQ(s.color, 0xFF0000u);
       EXPECT_EQ(s.textAlign, TextAlign::Right);
       EXPECT_EQ(s.background, kNoColour);
       EXPECT_EQ(s.border.left, 0);
     }},
    {"em units", "<div style='font-size:2em'><p id=t style='margin-left:1em;padding-top:50%'>",
     [](const Style& s) {
       // font-size:2em on the div is taken against the inherited 16, giving 32. The p's
       // margin-left:1em is then taken against the p's own 32, giving 32. padding-top:50% is not
       // checked.
       EXPECT_EQ(s.fontSize, 32);
       EXPECT_EQ(s.margin.left, 32);
     }},
    {"font size keywords and points", "<p style='font-size:small'><span id=t style='font-size:12pt'>",
     [](const Style& s) { EXPECT_EQ(s.fontSize, 16); }},
    {"headings", "<h1 id=t>x", [](const Style& s) {
       EXPECT_EQ(s.fontSize, 32);
       EXPECT_TRUE(s.bold);
       EXPECT_EQ(s.margin.top, 21);
     }},
    {"links", "<a id=t href=x>y</a>", [](const Style& s) {
       // Links get 0x0000EE and an underline without any sheet.
       EXPECT_EQ(s.color, 0x0000EEu);
       EXPECT_TRUE(s.underline);
     }},
    {"display none", "<p id=t style='display:none'>", [](const Style& s) { EXPECT_EQ(s.display, Display::None); }},
    {"white-space pre", "<div id=t style='white-space:pre'>", [](const Style& s) { EXPECT_EQ(s.whiteSpace, WhiteSpace::Pre); }},
    {"pre is monospaced", "<pre id=t>", [](const Style& s) {
       // pre gets Pre white space and a monospaced family.
       EXPECT_EQ(s.whiteSpace, WhiteSpace::Pre);
       EXPECT_EQ(s.fontFamily, "Courier New");
     }},
    {"border sides and none", "<p id=t style='border:1px solid red;border-left:none;border-top-width:4px'>",
     [](const Style& s) {
       // border-left:none after the shorthand zeroes only the left side; the right keeps 1 px and
       // the colour stays red.
       EXPECT_EQ(s.border.left, 0);
       EXPECT_EQ(s.border.right, 1);
       EXPECT_EQ(s.borderColor, 0xFF0000u);
     }},
    {"text decoration none", "<a href=x><span id=t style='text-decoration:none'>",
     [](const Style& s) { EXPECT_FALSE(s.underline); }},
    {"vertical-align and width", "<table><tr><td id=t style='vertical-align:top;width:120px'>",
     [](const Style& s) {
       EXPECT_EQ(s.verticalAlign, VerticalAlign::Top);
       EXPECT_EQ(s.width.resolve(0, -1), 120);
     }},
    {"tables do not inherit font size and alignment in compatibility mode",
     "<font size=5><center><b><table><tr><td id=t>x</table>", [](const Style& s) {
       // Without a doctype, the cell inherits neither font size 5 (it stays at 16), nor bold from
       // b, nor centring from center.
       EXPECT_EQ(s.fontSize, 16);
       EXPECT_FALSE(s.bold);
       EXPECT_EQ(s.textAlign, TextAlign::Left);
     }},
    {"tables inherit them in standards mode", "<!DOCTYPE html><font size=5><center><table><tr><td id=t>x</table>",
     [](const Style& s) {
       // With a plain html doctype the cell inherits size 5 as 24 px and the centring. The two
       // transitional cases that follow turn on the system identifier: with it, standards mode
       // gives 24; without it, compatibility mode gives 16.
       EXPECT_EQ(s.fontSize, 24);
       EXPECT_EQ(s.textAlign, TextAlign::Center);
     }},
    {"a transitional doctype with its address is standards mode",
     "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">"
     "<font size=5><table><tr><td id=t>x</table>",
     [](const Style& s) { EXPECT_EQ(s.fontSize, 24); }},
    {"a transitional doctype without it is compatibility mode",
     "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><font size=5><table><tr><td id=t>x</table>",
     [](const Style& s) { EXPECT_EQ(s.fontSize, 16); }},
    {"list styles", "<ul><li><ul><li id=t>x</ul></ul>", [](const Style& s) { EXPECT_EQ(s.listStyle, ListStyle::Circle); }},
    {"ordered list types", "<ol type=I><li id=t>x</ol>", [](const Style& s) { EXPECT_EQ(s.listStyle, ListStyle::UpperRoman); }},
};

// ASSERT_NE returns from the whole test body, so a case whose markup lacks id "t" also skips every
// case after it.
TEST(HtmlStyle, ResolvesAttributesAndTheCssSubset) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Document doc = parseHtml(c.html);
    // Styles must be resolved before they are read; right after parsing, node styles have not been
    // computed.
    resolveStyles(doc);
    const Node* t = findId(*doc.root, "t");
    ASSERT_NE(t, nullptr);
    c.check(t->style);
  }
}

// bgcolor without "#" is accepted on body as 0xFFCC00, and text= sets a colour that the p
// inherits. The earlier table case shows that the p's own background stays kNoColour.
TEST(HtmlStyle, BodyColourAttributes) {
  Document doc = parseHtml("<body id=b bgcolor=ffcc00 text=#333333><p id=t>x");
  resolveStyles(doc);
  const Node* body = findId(*doc.root, "b");
  EXPECT_EQ(body->style.background, 0xFFCC00u);
  EXPECT_EQ(findId(*doc.root, "t")->style.color, 0x333333u);
}

struct ColourCase {
  const char* text;
  bool legacy;
  // nullopt means the text is rejected.
  std::optional<std::uint32_t> rgb;
};

TEST(HtmlStyle, ReadsColours) {
  // "abcdef" is accepted only in legacy mode, and even legacy mode rejects "nocolour". Names match
  // in any letter case. rgb percentages are scaled by 255 and rounded: 10% gives 25.5, which
  // rounds to 0x1A; 50% gives 127.5, which rounds to 0x80; 100% gives 0xFF. Five hex digits and
  // the empty text are rejected.
  const ColourCase cases[] = {
      {"#ABCDEF", false, 0xABCDEF}, {"#abc", false, 0xAABBCC}, {"abcdef", false, std::nullopt},
      {"abcdef", true, 0xABCDEF},   {"Red", false, 0xFF0000},  {"LightGoldenRodYellow", false, 0xFAFAD2},
      {"grey", false, 0x808080},    {"rgb(10%, 50%, 100%)", false, 0x1A80FF},
      {"#12345", false, std::nullopt}, {"nocolour", true, std::nullopt}, {"", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseColour(c.text, c.legacy), c.rgb) << c.text;
}

TEST(HtmlStyle, ReadsLengths) {
  struct Case {
    const char* text;
    bool bare;
    Length::Unit unit;
    double value;
  };
  const Case cases[] = {{"10px", false, Length::Unit::Px, 10}, {"12pt", false, Length::Unit::Px, 16},
                        {"2em", false, Length::Unit::Px, 20},  {"50%", false, Length::Unit::Percent, 50},
                        {"200", true, Length::Unit::Px, 200},  {"0", false, Length::Unit::Px, 0},
                        {"auto", false, Length::Unit::Auto, 0}, {"1in", false, Length::Unit::Px, 96}};
  for (const auto& c : cases) {
    // The second argument is the font size for em: 2em * 10 gives 20. Points and inches are
    // converted at 96 px per inch: 12pt gives 16 and 1in gives 96. auto keeps a zero value.
    auto l = parseLength(c.text, 10, c.bare);
    ASSERT_TRUE(l) << c.text;
    EXPECT_EQ(l->unit, c.unit) << c.text;
    EXPECT_DOUBLE_EQ(l->value, c.value) << c.text;
  }
  // A unitless number other than 0 is accepted only when bare is true, and a word is never read as
  // a length.
  EXPECT_FALSE(parseLength("200", 10, false));
  EXPECT_FALSE(parseLength("wide", 10, true));
}

}  // namespace
}  // namespace ql::html
