/*
 * Checks block, list, table, picture and link layout against exact pixel positions, with a measure
 * where each character is half the font size wide, so every coordinate can be worked out by hand.
 * Each case parses its HTML, resolves styles with the default StyleDefaults, lays it out at the
 * case's viewport width and passes the result to its check function. The picture fake records
 * every source the layout asks about, so cases can show which sources are never queried. A second
 * test feeds thousands of nested, wide-spanning tables and checks that the parse is truncated
 * while layout still yields pieces.
 */
#include "htmlview/engine/layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "htmlview/engine/parser.h"

namespace ql::html {
namespace {

// Every character is half the font size wide; ascent three quarters of it, descent the rest.
// At the default 16 pixels: 8 pixels a character, lines 16 high with the baseline at 12.
class FixedMeasure final : public TextMeasure {
 public:
  // Counts UTF-8 code points: bytes of the form 10xxxxxx are continuation bytes and are skipped,
  // so a three-byte list marker is one character. The integer division makes a 13-pixel font 6
  // pixels a character.
  int width(const FontSpec& font, std::string_view text) override {
    int chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return chars * (font.size / 2);
  }
  // Ascent and descent always add up to the font size because the descent is the remainder. At 13
  // pixels: ascent 9, descent 4.
  FontMetrics metrics(const FontSpec& font) override {
    return {font.size * 3 / 4, font.size - font.size * 3 / 4};
  }
};

// Every call is appended to `asked` in order, repeats included. Only "cid:logo" has a size the
// cases expect to be used.
class FakeImages final : public ImageSizes {
 public:
  // Sizes for the web and file sources are absurd on purpose, so a wrong lookup would show in the
  // checked rectangles as well as in `asked`.
  std::optional<Size> sizeOf(std::string_view src) override {
    asked.emplace_back(src);
    if (src == "cid:logo") return Size{30, 20};
    if (src == "file:logo.png" || src == "http://example.com/a.png") return Size{999, 999};  // never to be asked
    return std::nullopt;
  }
  std::vector<std::string> asked;
};

// `asked` is copied out of the fake, because the fake is a local of lay and ends with it.
struct Laid {
  Document doc;
  Layout layout;
  std::vector<std::string> asked;
};

// The measure and the picture fake exist only during this call. The checks read only the returned
// layout, the document and the copied list of asked sources.
Laid lay(const char* html, int viewport = 400) {
  Laid l;
  l.doc = parseHtml(html);
  resolveStyles(l.doc);
  FixedMeasure measure;
  FakeImages images;
  LayoutOptions options;
  options.viewportWidth = viewport;
  options.images = &images;
  l.layout = layoutDocument(l.doc, measure, options);
  l.asked = images.asked;
  return l;
}

// Pointers into `l.pieces`, in painting order. They are valid only while that layout lives.
std::vector<const Piece*> piecesOf(const Layout& l, Piece::Kind kind) {
  std::vector<const Piece*> out;
  for (const auto& p : l.pieces) {
    if (p.kind == kind) out.push_back(&p);
  }
  return out;
}

// "text@x,y" of every text piece, in painting order
std::vector<std::string> texts(const Layout& l, Piece::Kind kind = Piece::Kind::Text) {
  std::vector<std::string> out;
  for (const Piece* p : piecesOf(l, kind)) {
    // rect.x and rect.y are the top-left corner of the piece, not its baseline.
    out.push_back(p->text + "@" + std::to_string(p->rect.x) + "," + std::to_string(p->rect.y));
  }
  return out;
}

using V = std::vector<std::string>;

// A missing box fails the test through EXPECT_NE but still returns {-1,-1,-1,-1}, so the
// comparisons that follow fail instead of dereferencing null.
Rect boxOf(const Layout& l, const char* tag, std::size_t index = 0) {
  const ElementBox* b = l.box(tag, index);
  EXPECT_NE(b, nullptr) << tag << " " << index;
  return b ? b->border : Rect{-1, -1, -1, -1};
}

struct LayoutCase {
  const char* name;
  const char* html;
  int viewport;
  std::function<void(const Laid&)> check;
};

// Each entry holds a name for the trace, the markup, the viewport width and the expectations.
const LayoutCase kCases[] = {
    // --- paragraphs: body margin 8, paragraph margins 16 between them
    {"paragraphs break lines at blanks", "<p>aaaa bbbb cccc</p><p>dd</p>", 100, [](const Laid& l) {
       // the body's margin and the first paragraph's join, as do the last one's at the end
       EXPECT_EQ(texts(l.layout), (V{"aaaa bbbb@8,16", "cccc@8,32", "dd@8,64"}));
       // Width 84 is the 100-pixel viewport less the body's 8 on each side. "aaaa bbbb" is 9
       // characters, 72 pixels, and adding " cccc" would make 112, so that word wraps. The top is
       // 16, not 24, because the body's 8-pixel margin and the paragraph's 16-pixel margin
       // collapse into the larger one.
       EXPECT_EQ(boxOf(l.layout, "p", 0), (Rect{8, 16, 84, 32}));
       EXPECT_EQ(boxOf(l.layout, "p", 1), (Rect{8, 64, 84, 16}));
       // The body's box starts at the collapsed margin, 16, and ends at the second paragraph's
       // bottom: 16 + 64 = 80.
       EXPECT_EQ(boxOf(l.layout, "body"), (Rect{8, 16, 84, 64}));
       // 80 plus the last paragraph's 16-pixel bottom margin, which also collapses through the
       // body.
       EXPECT_EQ(l.layout.height, 96);
       EXPECT_EQ(l.layout.width, 100);
     }},
    {"centred and right-aligned lines", "<p align=center>ab</p><div style='text-align:right'>ab</div>", 100,
     [](const Laid& l) { EXPECT_EQ(texts(l.layout), (V{"ab@42,16", "ab@76,48"})); }},
    {"runs of markup and a line break", "<p>a<b>b</b> c<br>d</p>", 400, [](const Laid& l) {
       // Each run of markup is its own piece, even where no blank separates them. The break puts
       // "d" on the next 16-pixel line.
       EXPECT_EQ(texts(l.layout), (V{"a@8,16", "b@16,16", " c@24,16", "d@8,32"}));
       // Index 1 is "b", the run inside <b>.
       EXPECT_TRUE(piecesOf(l.layout, Piece::Kind::Text)[1]->font.bold);
     }},
    {"a word longer than the line stands alone", "a bbbbbbbbbbbbbbbbbbbb c", 100,
     [](const Laid& l) { EXPECT_EQ(texts(l.layout), (V{"a@8,8", "bbbbbbbbbbbbbbbbbbbb@8,24", "c@8,40"})); }},
    {"words glued by markup do not break", "aaaaaaaa<b>bb</b> c", 100,
     [](const Laid& l) { EXPECT_EQ(texts(l.layout), (V{"aaaaaaaa@8,8", "bb@72,8", "c@8,24"})); }},
    {"blank runs collapse across elements", " a  <i> b </i>  c ", 400,
     [](const Laid& l) { EXPECT_EQ(texts(l.layout), (V{"a @8,8", "b @24,8", "c@40,8"})); }},
    {"pre keeps blanks and line breaks", "<pre>a  b\n\nc</pre>", 400, [](const Laid& l) {
       // Courier New 13: 6 pixels a character, lines 13 high, margins 13
       EXPECT_EQ(texts(l.layout), (V{"a  b@8,13", "c@8,39"}));
       // The empty line between "b" and "c" still takes 13 pixels: c is at 13 + 2 * 13 = 39.
       EXPECT_EQ(piecesOf(l.layout, Piece::Kind::Text)[0]->font.family, "Courier New");
     }},
    {"blockquotes are indented", "<blockquote>q<blockquote>r</blockquote></blockquote>", 400,
     [](const Laid& l) {
       // Blockquotes indent 40 on each side: x is 8 + 40 and width is 384 - 80. The inner quote
       // starts at 48, after "q" (16 to 32) and its 16-pixel top margin. Its bottom margin
       // collapses through the outer quote, so the outer one ends at 64.
       EXPECT_EQ(boxOf(l.layout, "blockquote", 0), (Rect{48, 16, 304, 48}));
       // A further 40 on each side: x is 48 + 40 and width is 304 - 80.
       EXPECT_EQ(boxOf(l.layout, "blockquote", 1), (Rect{88, 48, 224, 16}));
     }},
    {"a rule", "a<hr>b", 400, [](const Laid& l) {
       auto rules = piecesOf(l.layout, Piece::Kind::Rule);
       ASSERT_EQ(rules.size(), 1u);
       // "a" fills 8 to 24 and the rule starts 8 pixels below it. Two pixels high, it is followed
       // by another 8 before "b" at 42.
       EXPECT_EQ(rules[0]->rect, (Rect{8, 32, 384, 2}));
       EXPECT_EQ(texts(l.layout), (V{"a@8,8", "b@8,42"}));
     }},
    {"backgrounds and padding", "<div style='background:red;padding:4px;border:1px solid blue'>a</div>", 400,
     [](const Laid& l) {
       auto bg = piecesOf(l.layout, Piece::Kind::Background);
       ASSERT_EQ(bg.size(), 1u);
       // 16 for the line, plus 2 * 4 for the padding, plus 2 * 1 for the border, makes 26. The
       // text sits at 8 + 1 + 4 = 13 on both axes.
       EXPECT_EQ(bg[0]->rect, (Rect{8, 8, 384, 26}));
       EXPECT_EQ(bg[0]->color, 0xFF0000u);
       auto border = piecesOf(l.layout, Piece::Kind::Border);
       ASSERT_EQ(border.size(), 1u);
       EXPECT_EQ(border[0]->color, 0x0000FFu);
       EXPECT_EQ(texts(l.layout), (V{"a@13,13"}));
     }},
    {"the body's colour is the canvas", "<body bgcolor=navy>x", 400, [](const Laid& l) {
       // The body's colour becomes the layout's canvas colour instead of a Background piece.
       EXPECT_EQ(l.layout.background, 0x000080u);
       EXPECT_TRUE(piecesOf(l.layout, Piece::Kind::Background).empty());
     }},
    {"hidden content takes no room", "<p style='display:none'>x</p><div>y</div>", 400,
     [](const Laid& l) { EXPECT_EQ(texts(l.layout), (V{"y@8,8"})); }},
    {"a fixed width centred with auto margins", "<div style='width:100px;margin:0 auto'>x</div>", 400,
     [](const Laid& l) { EXPECT_EQ(boxOf(l.layout, "div"), (Rect{150, 8, 100, 16})); }},

    // --- lists: padding 40, the marker a blank's width before the item
    {"bulleted list", "<ul><li>one<li>two</ul>", 400, [](const Laid& l) {
       // The list's 16-pixel top margin collapses with the body's 8.
       EXPECT_EQ(boxOf(l.layout, "ul"), (Rect{8, 16, 384, 32}));
       // List items start 40 pixels in, at 8 + 40, and are 384 - 40 wide.
       EXPECT_EQ(boxOf(l.layout, "li", 0), (Rect{48, 16, 344, 16}));
       EXPECT_EQ(boxOf(l.layout, "li", 1), (Rect{48, 32, 344, 16}));
       // A one-character marker is 8 wide and stands a blank, another 8, before the item: 48 - 8 -
       // 8 = 32.
       EXPECT_EQ(texts(l.layout, Piece::Kind::Marker), (V{"\xE2\x80\xA2@32,16", "\xE2\x80\xA2@32,32"}));
     }},
    {"numbered list from a start", "<ol start=3><li>a<li value=10>b<li>c</ol>", 400, [](const Laid& l) {
       // Markers end a blank before the text, so a wider marker starts further left: "3." is 16
       // wide, giving 48 - 16 - 8 = 24, and "10." gives 16. The value attribute resets the count,
       // so the next item is 11.
       EXPECT_EQ(texts(l.layout, Piece::Kind::Marker), (V{"3.@24,16", "10.@16,32", "11.@16,48"}));
     }},
    {"nested lists", "<ul><li>a<ul><li>b</ul><li>c</ul>", 400, [](const Laid& l) {
       // The inner item is 40 further in, at 88, and 40 narrower.
       EXPECT_EQ(boxOf(l.layout, "li", 1), (Rect{88, 32, 304, 16}));
       // The second-level marker differs from the first and is placed by the same rule: 88 - 8 - 8
       // = 72.
       EXPECT_EQ(texts(l.layout, Piece::Kind::Marker),
                 (V{"\xE2\x80\xA2@32,16", "\xE2\x97\xA6@72,32", "\xE2\x80\xA2@32,48"}));
       EXPECT_EQ(texts(l.layout), (V{"a@48,16", "b@88,32", "c@48,48"}));
     }},
    {"the marker stands on the first line of a paragraph in the item", "<ol type=a><li><p>x</p></ol>", 400,
     [](const Laid& l) {
       // the list's, the item's and the paragraph's top margins are one
       EXPECT_EQ(texts(l.layout, Piece::Kind::Marker), (V{"a.@24,16"}));
       EXPECT_EQ(texts(l.layout), (V{"x@48,16"}));
     }},
    {"margins inside a table cell are dropped", "<table cellspacing=0 cellpadding=0><tr><td><p>a</p><p>b</p></table>", 400,
     [](const Laid& l) {
       // Only the outer margins of the cell's content are dropped. The 16 between the paragraphs
       // stays: "a" fills 8 to 24 and "b" starts at 40, so the cell is 16 + 16 + 16 = 48 high.
       EXPECT_EQ(texts(l.layout), (V{"a@8,8", "b@8,40"}));
       EXPECT_EQ(boxOf(l.layout, "td").height, 48);
     }},
    {"a border keeps the margins apart", "<div style='border:1px solid'><p>a</p></div>", 400,
     [](const Laid& l) {
       // The border stops the paragraph's margins from collapsing through the div: 1 + 16 + 16 +
       // 16 + 1 = 50 high, with the text at 8 + 1 + 16 = 25.
       EXPECT_EQ(boxOf(l.layout, "div"), (Rect{8, 8, 384, 50}));
       EXPECT_EQ(texts(l.layout), (V{"a@9,25"}));
     }},

    // --- tables
    {"three columns and a colspan", "<table cellspacing=0 cellpadding=0><tr><td>aa<td>bbbb<td>c<tr><td colspan=2>x<td>y</table>",
     400, [](const Laid& l) {
       // Each column is as wide as its widest cell ("aa" 16, "bbbb" 32, "c" 8), so the table is 56
       // wide. The colspan cell spans the first two columns: 16 + 32 = 48.
       EXPECT_EQ(boxOf(l.layout, "table"), (Rect{8, 8, 56, 32}));
       EXPECT_EQ(boxOf(l.layout, "td", 0), (Rect{8, 8, 16, 16}));
       EXPECT_EQ(boxOf(l.layout, "td", 1), (Rect{24, 8, 32, 16}));
       EXPECT_EQ(boxOf(l.layout, "td", 2), (Rect{56, 8, 8, 16}));
       EXPECT_EQ(boxOf(l.layout, "td", 3), (Rect{8, 24, 48, 16}));
       EXPECT_EQ(boxOf(l.layout, "td", 4), (Rect{56, 24, 8, 16}));
     }},
    {"a wide colspan widens its columns by their share",
     "<table cellspacing=0 cellpadding=0><tr><td>aa<td>bbbb<td>c<tr><td colspan=2>xxxxxxxxxx<td>y</table>", 400,
     [](const Laid& l) {
       // The 80-pixel colspan text needs 32 more than the 48 of its two columns. The extra is
       // split 16 to 32 like the columns, about 10.7 and 21.3, which gives 26 and 54 and adds up
       // to 80.
       EXPECT_EQ(boxOf(l.layout, "td", 0), (Rect{8, 8, 26, 16}));
       EXPECT_EQ(boxOf(l.layout, "td", 1), (Rect{34, 8, 54, 16}));
       EXPECT_EQ(boxOf(l.layout, "td", 2), (Rect{88, 8, 8, 16}));
       EXPECT_EQ(boxOf(l.layout, "td", 3), (Rect{8, 24, 80, 16}));
     }},
    {"spacing, padding and borders", "<table border=1><tr><td>a<td>b</table>", 400, [](const Laid& l) {
       // With border=1 each cell gets 1 pixel of padding and a 1-pixel border: 8 + 2 + 2 = 12 wide
       // and 16 + 2 + 2 = 20 high. With the default spacing of 2 and the table's own border, the
       // table is 1 + 2 + 12 + 2 + 12 + 2 + 1 = 32 wide, and the first cell starts at 8 + 1 + 2 =
       // 11.
       EXPECT_EQ(boxOf(l.layout, "table"), (Rect{8, 8, 32, 26}));
       EXPECT_EQ(boxOf(l.layout, "td", 0), (Rect{11, 11, 12, 20}));
       EXPECT_EQ(boxOf(l.layout, "td", 1), (Rect{25, 11, 12, 20}));
       EXPECT_EQ(texts(l.layout), (V{"a@13,13", "b@27,13"}));
       // One border for the table and one for each of the two cells.
       EXPECT_EQ(piecesOf(l.layout, Piece::Kind::Border).size(), 3u);
     }},
    {"a full-width table shares the room by the columns' widths",
     "<table width=100% cellspacing=0 cellpadding=0><tr><td>aa<td>bbbb</table>", 400, [](const Laid& l) {
       // The 384 pixels are shared 16 to 32, like the columns' widths: 128 and 256.
       EXPECT_EQ(boxOf(l.layout, "td", 0), (Rect{8, 8, 128, 16}));
       EXPECT_EQ(boxOf(l.layout, "td", 1), (Rect{136, 8, 256, 16}));
     }},
    {"fixed and percentage columns", "<table width=300 cellspacing=0 cellpadding=0><tr><td width=100>a<td width=50%>b<td>c</table>",
     400, [](const Laid& l) {
       EXPECT_EQ(boxOf(l.layout, "td", 0).width, 100);
       // Half of the table's 300.
       EXPECT_EQ(boxOf(l.layout, "td", 1).width, 150);
       // The column without a width gets what remains: 300 - 100 - 150.
       EXPECT_EQ(boxOf(l.layout, "td", 2).width, 50);
     }},
    {"a cell's width is its content's: padding and border come on top",
     "<table cellspacing=0 cellpadding=8 border=1><tr><td width=100>a<td>b</table>", 400, [](const Laid& l) {
       // The width attribute is the content width: 100 + 2 * 8 padding + 2 * 1 border = 118.
       EXPECT_EQ(boxOf(l.layout, "td", 0).width, 100 + 2 * 8 + 2 * 1);
       EXPECT_EQ(boxOf(l.layout, "td", 1).x, boxOf(l.layout, "td", 0).right());
     }},
    {"short of room, a column with a width keeps it before the others grow",
     "<table width=300 cellspacing=0 cellpadding=0><tr><td width=100>aaaa bbbb<td>cccc dddd eeee ffff gggg hhhh</table>",
     400, [](const Laid& l) {
       // The second cell's text wants 29 characters, 232 pixels. The fixed column keeps its 100
       // and the other gets the remaining 200 and wraps.
       EXPECT_EQ(boxOf(l.layout, "td", 0).width, 100);
       EXPECT_EQ(boxOf(l.layout, "td", 1).width, 200);
     }},
    {"text wraps when the columns do not fit", "<table cellspacing=0 cellpadding=0><tr><td>aaaa bbbb<td>cccc dddd</table>", 100,
     [](const Laid& l) {
       // Both cells want 72 pixels, 144 in all, but only 84 are free. Each gets 42, which is still
       // wider than its longest word (32), so each wraps into two lines.
       EXPECT_EQ(boxOf(l.layout, "table").width, 84);
       EXPECT_EQ(boxOf(l.layout, "td", 0), (Rect{8, 8, 42, 32}));
       EXPECT_EQ(texts(l.layout), (V{"aaaa@8,8", "bbbb@8,24", "cccc@50,8", "dddd@50,24"}));
     }},
    {"nested table", "<table cellspacing=0 cellpadding=0><tr><td>a<td><table cellspacing=0 cellpadding=0><tr><td>bb<td>cc</table></table>",
     400, [](const Laid& l) {
       EXPECT_EQ(boxOf(l.layout, "table", 0), (Rect{8, 8, 40, 16}));
       // Cells are counted in document order, so td 1 is the outer cell that holds the inner
       // table, and td 2 and 3 are the inner cells.
       EXPECT_EQ(boxOf(l.layout, "td", 1), (Rect{16, 8, 32, 16}));
       EXPECT_EQ(boxOf(l.layout, "table", 1), (Rect{16, 8, 32, 16}));
       EXPECT_EQ(boxOf(l.layout, "td", 2), (Rect{16, 8, 16, 16}));
       EXPECT_EQ(boxOf(l.layout, "td", 3), (Rect{32, 8, 16, 16}));
     }},
    {"vertical alignment in cells", "<table cellspacing=0 cellpadding=0><tr><td>a<br>b<td>c<td valign=bottom>d<td valign=top>e</table>",
     400, [](const Laid& l) {
       // The row is 32 high from "a<br>b". A cell without valign is centred, so "c" is at 8 + (32
       // - 16) / 2 = 16; "d" sits at the bottom, 24, and "e" at the top, 8.
       EXPECT_EQ(texts(l.layout), (V{"a@8,8", "b@8,24", "c@16,16", "d@24,24", "e@32,8"}));
       EXPECT_EQ(boxOf(l.layout, "td", 1).height, 32);
     }},
    {"rowspan", "<table cellspacing=0 cellpadding=0><tr><td rowspan=2>a<br>b<br>c<td>x<tr><td>y</table>", 400,
     [](const Laid& l) {
       // The spanning cell is as tall as its three lines, 48. The first row is 16 high from "x",
       // so the second row gets the remaining 32.
       EXPECT_EQ(boxOf(l.layout, "td", 0), (Rect{8, 8, 8, 48}));
       EXPECT_EQ(boxOf(l.layout, "td", 1), (Rect{16, 8, 8, 16}));
       EXPECT_EQ(boxOf(l.layout, "td", 2), (Rect{16, 24, 8, 32}));
       // "y" is centred in its 32-pixel cell: 24 + 8.
       EXPECT_EQ(texts(l.layout).back(), "y@16,32");
     }},
    {"cell and row colours", "<table cellspacing=0 cellpadding=0><tr bgcolor=yellow><td>a<td bgcolor=red>b</table>", 400,
     [](const Laid& l) {
       auto bg = piecesOf(l.layout, Piece::Kind::Background);
       ASSERT_EQ(bg.size(), 2u);
       EXPECT_EQ(bg[0]->color, 0xFFFF00u);
       // The row's colour covers the whole 16-pixel row and comes first. The red cell is then
       // painted over its own 8 pixels.
       EXPECT_EQ(bg[0]->rect, (Rect{8, 8, 16, 16}));
       EXPECT_EQ(bg[1]->color, 0xFF0000u);
       EXPECT_EQ(bg[1]->rect, (Rect{16, 8, 8, 16}));
     }},
    {"hidden rows and sections", "<table cellspacing=0 cellpadding=0><tbody style='display:none'><tr><td>a</tbody>"
                                 "<tr style='display:none'><td>b<tr><td>c</table>", 400,
     [](const Laid& l) { EXPECT_EQ(texts(l.layout), (V{"c@8,8"})); }},
    {"a centred table", "<center><table cellspacing=0 cellpadding=0><tr><td>ab</table></center>", 400,
     [](const Laid& l) { EXPECT_EQ(boxOf(l.layout, "table"), (Rect{192, 8, 16, 16})); }},

    // --- pictures: sizes from attributes or from the caller, never fetched
    {"a picture with its size", "<img src=\"cid:a\" width=100 height=50>", 400, [](const Laid& l) {
       auto img = piecesOf(l.layout, Piece::Kind::Image);
       ASSERT_EQ(img.size(), 1u);
       EXPECT_EQ(img[0]->rect, (Rect{8, 8, 100, 50}));
       EXPECT_EQ(img[0]->source, "cid:a");
       // The fake knows no "cid:a", so the picture is marked unavailable while the attributes
       // still give its box.
       EXPECT_FALSE(img[0]->available);
     }},
    {"a picture without size takes the caller's", "<img src=\"cid:logo\">", 400, [](const Laid& l) {
       auto img = piecesOf(l.layout, Piece::Kind::Image);
       ASSERT_EQ(img.size(), 1u);
       // Without attributes, the box takes the size the caller reports.
       EXPECT_EQ(img[0]->rect, (Rect{8, 8, 30, 20}));
       EXPECT_TRUE(img[0]->available);
     }},
    {"one side given keeps the proportions", "<img src=\"cid:logo\" width=60>", 400,
     [](const Laid& l) { EXPECT_EQ(piecesOf(l.layout, Piece::Kind::Image)[0]->rect, (Rect{8, 8, 60, 40})); }},
    {"web pictures stay empty boxes of their size", "<img src=\"http://example.com/a.png\" width=200 height=40>", 400,
     [](const Laid& l) {
       // The size comes from the attributes alone.
       auto img = piecesOf(l.layout, Piece::Kind::Image);
       EXPECT_EQ(img[0]->rect, (Rect{8, 8, 200, 40}));
       EXPECT_FALSE(img[0]->available);
       // A web source is never passed to the caller.
       EXPECT_TRUE(l.asked.empty());
     }},
    {"only the mail's own pictures are asked for", "<img src=' CID:logo '><img src=file:logo.png><img src=logo.png>", 400,
     [](const Laid& l) {
       // The source is trimmed of blanks and passed with its scheme's case as written. The file:
       // and relative sources are never asked about.
       EXPECT_EQ(l.asked, (V{"CID:logo"}));
       // The file: picture has no size and no alternative text, so it takes no width.
       EXPECT_EQ(piecesOf(l.layout, Piece::Kind::Image)[1]->rect.width, 0);
     }},
    {"a picture of unknown size shows its alternative text's room", "<img src=\"https://x/b.png\" alt=\"Logo\">", 400,
     [](const Laid& l) {
       auto img = piecesOf(l.layout, Piece::Kind::Image);
       // 16 high, the text line's height, and wider than the 32 pixels of "Logo" alone.
       EXPECT_EQ(img[0]->rect, (Rect{8, 8, 36, 16}));
       EXPECT_EQ(img[0]->text, "Logo");
       EXPECT_TRUE(l.asked.empty());
     }},
    {"a picture on a text line sits on the baseline", "a<img src=cid:logo>b", 400, [](const Laid& l) {
       // The picture's bottom is on the baseline at 28. Text with a 12-pixel ascent therefore
       // starts at 16, and "b" follows the picture's 30 pixels, at 16 + 30 = 46.
       EXPECT_EQ(piecesOf(l.layout, Piece::Kind::Image)[0]->rect, (Rect{16, 8, 30, 20}));
       EXPECT_EQ(texts(l.layout), (V{"a@8,16", "b@46,16"}));
     }},
    {"a picture widens its column", "<table cellspacing=0 cellpadding=0><tr><td><img src=cid:logo><td>x</table>", 400,
     [](const Laid& l) { EXPECT_EQ(boxOf(l.layout, "td", 1).x, 38); }},

    // --- links
    {"link ranges", "<p>see <a href=\"http://x/\">the <b>site</b></a> now <a name=top>here</a>", 400, [](const Laid& l) {
       // An anchor with only a name is not a link, so only the href one is listed.
       ASSERT_EQ(l.layout.links.size(), 1u);
       EXPECT_EQ(l.layout.links[0].href, "http://x/");
       // The link's text joins its pieces, including the one in <b>.
       EXPECT_EQ(l.layout.links[0].text, "the site");
       std::vector<std::string> linked;
       for (const auto& p : l.layout.pieces) {
         // `link` holds the index of the piece's entry in `links`. Pieces outside the link ("see
         // ", " now", "here") do not carry 0.
         if (p.link == 0) linked.push_back(p.text);
       }
       EXPECT_EQ(linked, (V{"the ", "site"}));
     }},
};

TEST(HtmlLayout, PlacesBoxesWithAFixedWidthMeasure) {
  for (const auto& c : kCases) {
    // SCOPED_TRACE adds the case's name to every failure inside the check.
    SCOPED_TRACE(c.name);
    Laid l = lay(c.html, c.viewport);
    c.check(l);
  }
}

TEST(HtmlLayout, DeepAndWideInputStaysBounded) {
  std::string html;
  // Every repetition opens another table, a cell spanning 5000 columns with rowspan=0, a div and a
  // list item. This is far past the parse limits.
  for (int i = 0; i < 3000; ++i) html += "<table><tr><td colspan=5000 rowspan=0><div><ul><li>x";
  Laid l = lay(html.c_str(), 600);
  // The parse is cut short, and layout still runs on what is left and produces pieces.
  EXPECT_TRUE(l.doc.truncated);
  EXPECT_FALSE(l.layout.pieces.empty());
}

}  // namespace
}  // namespace ql::html
