/*
 * Tests HtmlToRtf against its exact RTF output. Most cases compare only the body: body() cuts off
 * the fixed header and the closing "\par }". That header's font table has Times New Roman as f0
 * and Courier New as f1, and its colour table has black as 0 and white as 1. The font and colour
 * cases rebuild the whole expected document with the entries their input adds. Further tests check
 * the lookup tables and parseTag, and use loaders that return undecodable bytes or record their
 * calls to see what reaches the PictureLoader.
 */
#include "htmlview/convert/html_to_rtf.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "htmlview/convert/tables.h"

namespace ql::htmlview {
namespace {

// Sets default language 1031 and code page 1252. Faces that a mail names are appended to this
// table from f2 on.
const std::string kFonts =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl"
    "{\\f0\\fnil\\fcharset0 Times New Roman;}{\\f1\\fnil\\fcharset0 Courier New;}";
// Colours that a mail names are appended after these two, from cf2 on.
const std::string kColours = "{\\colortbl \\red0\\green0\\blue0;\\red255\\green255\\blue255;";
const std::string kStart = "\\viewkind4\\uc1\\pard\\f0\\fs20";
const std::string kHeader = kFonts + "}\r\n" + kColours + "}\r\n" + kStart;

// The text between the header and the closing "\par }"; the header must be the plain one.
std::string body(const std::string& html, PictureLoader pictures = {}) {
  std::string rtf = HtmlToRtf(std::move(pictures)).convertToString(html);
  std::size_t start = rtf.find(kStart);
  EXPECT_NE(start, std::string::npos) << rtf;
  EXPECT_EQ(rtf.substr(rtf.size() - 6), "\\par }") << rtf;
  // When the start marker is missing or the output is too short, the whole RTF is returned, so the
  // mismatch is printed in full.
  if (start == std::string::npos || rtf.size() < start + kStart.size() + 6) return rtf;
  // Body length is the total, minus everything up to and including kStart, minus the six
  // characters of "\par }".
  return rtf.substr(start + kStart.size(), rtf.size() - start - kStart.size() - 6);
}

struct BodyCase {
  const char* what;
  std::string html;
  std::string body;
};

void expectBodies(const std::vector<BodyCase>& cases) {
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string rtf = HtmlToRtf().convertToString(c.html);
    // rfind with position 0 can only match at the start. So this checks that the output begins
    // with kHeader, meaning the case added no font or colour.
    EXPECT_EQ(rtf.rfind(kHeader, 0), 0u) << "header differs: " << rtf;
    EXPECT_EQ(body(c.html), c.body);
  }
}

TEST(HtmlToRtf, ClassicBehaviour) {
  // The shared head and tail of a list item's numbering groups for most of the list cases. The
  // list-type word goes between them.
  const std::string bullet = "\\par \\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn";
  const std::string pnTail = "\\pnf2\\pnindent0{\\pntxtb\\'B7}}\\fi-300\\li300 ";
  // Sizes are in half-points. SIZE=2 gives \fs18, and BIG then adds 2 points to reach \fs22.
  // SIZE=+1 and SIZE=4 give \fs24, and SIZE="11" is 11 points, so \fs22. Nested B and the separate
  // S and STRIKE counters show that a style word is written only when its own count leaves or
  // returns to zero. Ending FONT resets face and colour but keeps the size. START=3 numbers the
  // second item 4, and VALUE=7 opens a new paragraph starting at 7.
  expectBodies({
      {"empty input", "", ""},
      {"& without ;", "AT&T", "AT&T"},
      {"nested B", "<b><b>x</b>y</b>z", "\\b xy\\b0 z"},
      {"S and STRIKE count apart", "<s><strike>x</s>y</strike>", "\\strike \\strike x\\strike0 y\\strike0 "},
      {"I U SUB SUP", "<i>a</i><u>b</u><sub>c</sub><sup>d</sup>",
       "\\i a\\i0 \\ul b\\ul0 \\sub c\\nosupersub \\up6 d\\up0 "},
      {"TT returns to the face in force", "<tt>x</tt>y", "\\f1 x\\f0 y"},
      {"FONT SIZE then BIG", "<font size=2>a<big>b</big>c</font>",
       "\\fs18 a\\fs22 b\\fs18 c\\f0 \\cf0 "},
      {"SMALL", "<small>a</small>", "\\fs19 a\\fs24 "},
      {"size stays after FONT end", "<font size=4>a</font><big>b</big>",
       "\\fs24 a\\f0 \\cf0 \\fs29 b\\fs24 "},
      {"FONT SIZE +1", "<font size=+1>x", "\\fs24 x"},
      {"FONT SIZE table", "<font size=-1><font size=+3><font size=0><font size=-3><font size=6>",
       "\\fs18 \\fs36 \\fs20 \\fs12 \\fs36 "},
      {"FONT SIZE in points", "<font size=\"11\">x", "\\fs22 x"},
      {"unknown colour name is black", "<font color=cyan>x</font>", "\\cf0 x\\f0 \\cf0 "},
      {"H2", "<h2>T</h2>x", "\\par \\pard \\sa120 \\fs36 \\b T\\f0 \\cf0 \\b0 \\par \\pard \\plain x"},
      {"P with alignment", "<p align=center>x</p>", "\\par \\pard \\sa120 \\sb120 \\qc x\\sa120 \\plain "},
      {"last ALIGN wins", "<div align=right align=bogus align=justify>x</div>",
       "\\par \\pard \\sa120 \\sb120 \\qj x\\par \\pard "},
      {"BR", "a<br>b", "a\\sa0\\line b"},
      {"OL TYPE=a START=3", "<ol type=\"a\" start=\"3\"><li>one<li>two</ol>",
       bullet + "\\pnlcltr" + pnTail + "one\\par {\\pntext\\pnstart4\\f2\\'B7\\tab}two" +
           "\\par \\pard \\sa120 \\plain "},
      {"UL", "<ul><li>a</ul>", bullet + "\\pnlvlblt" + pnTail + "a\\par \\pard \\sa120 \\plain "},
      {"OL decimal", "<ol><li>a</ol>",
       "\\par \\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pndec\\pnf2\\pnindent0\\pnstart1{\\pntxtb\\'B7}}"
       "\\fi-300\\li300 a\\par \\pard \\sa120 \\plain "},
      {"OL TYPE I and i", "<ol type=I><li>a</ol><ol type=i><li>b</ol>",
       bullet + "\\pnucrm" + pnTail + "a\\par \\pard \\sa120 \\plain " + bullet + "\\pnlcrm" + pnTail +
           "b\\par \\pard \\sa120 \\plain "},
      {"LI VALUE restarts", "<ol><li>a<li value=7>b</ol>",
       "\\par \\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pndec\\pnf2\\pnindent0\\pnstart1{\\pntxtb\\'B7}}"
       "\\fi-300\\li300 a\\par \\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pndec\\pnf2\\pnindent0\\pnstart7"
       "{\\pntxtb\\'B7}}\\fi-300\\li300 b\\par \\pard \\sa120 \\plain "},
      {"LI outside a list", "<li>x", "\\par {\\pntext\\pnstart1\\f2\\'B7\\tab}x"},
      {"link", "<a href=\"x.htm\">link</a>", "link (x.htm)"},
      {"link without HREF", "<a name=top>link</a>", "link"},
      {"HEAD text left out", "<head><title>T</title></head>body", "body"},
      {"SCRIPT outside HEAD is text", "<script>var a=1;</script>", "var a=1;"},
      {"unknown tag", "a<blink>b</blink>", "ab"},
      {"attribute without =", "<font face>x</font>", "x\\f0 \\cf0 "},
      {"first of two equal names serves", "<font size=1 size=5>x", "\\fs16 x"},
      {"< without a later >", "a <b", "a <b"},
  });
}

TEST(HtmlToRtf, FontAndColourTables) {
  struct Case {
    const char* what;
    std::string html;
    std::string fontsAfter;   // font table entries beyond the two own ones
    std::string coloursAfter;  // colour table entries beyond black and white
    std::string body;
  };
  // Faces match without regard to case and keep their first spelling. Colours are shared by RGB
  // value whatever their spelling, so red, #FF0000 and FF0000 all use cf2, and white reuses cf1.
  // Ending an inner FONT returns to the outer colour, cf2.
  const std::vector<Case> cases = {
      {"FACE and COLOR", "<font face=\"Arial\" color=\"red\">x</font>",
       "{\\f2\\fnil\\fcharset0 Arial;}", "\\red255\\green0\\blue0;", "\\f2 \\cf2 x\\f0 \\cf0 "},
      {"faces once each, first spelling kept", "<font face=Arial>a</font><font face=ARIAL>b",
       "{\\f2\\fnil\\fcharset0 Arial;}", "", "\\f2 a\\f0 \\cf0 \\f2 b"},
      {"colours once each by value", "<font color=#FF0000>a<font color=red>b<font color=FF0000>c",
       "", "\\red255\\green0\\blue0;", "\\cf2 a\\cf2 b\\cf2 c"},
      {"lower-case hex after #", "<font color=\"#00ff80\">a", "", "\\red0\\green255\\blue128;", "\\cf2 a"},
      {"BODY BGCOLOR", "<body bgcolor=navy>a", "", "\\red0\\green0\\blue128;", "a"},
      {"keyword of the table, any case", "<font color=LightGrey>a", "", "\\red211\\green211\\blue211;",
       "\\cf2 a"},
      {"nested FONT restores", "<font color=blue>a<font color=lime>b</font>c</font>d", "",
       "\\red0\\green0\\blue255;\\red0\\green255\\blue0;", "\\cf2 a\\cf3 b\\f0 \\cf2 c\\f0 \\cf0 d"},
      {"white is colour 1", "<font color=white>a", "", "", "\\cf1 a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string rtf = HtmlToRtf().convertToString(c.html);
    // Extra entries go inside each table, before its closing brace.
    std::string header = kFonts + c.fontsAfter + "}\r\n" + kColours + c.coloursAfter + "}\r\n" + kStart;
    EXPECT_EQ(rtf, header + c.body + "\\par }");
  }
}

TEST(HtmlToRtf, Tables) {
  // These are the sizes the tables file exports.
  EXPECT_EQ(colourKeywordCount(), 136u);
  EXPECT_EQ(classicEntityCount(), 240u);
  struct Entry {
    const char* name;
    char32_t cp;
  };
  for (Entry e : std::vector<Entry>{{"nbsp", 160}, {"yuml", 255}, {"szlig", 223}, {"divide", 247},
                                    {"Alpha", 913}, {"Sigmaf", 930}, {"Omega", 937}, {"alpha", 945},
                                    {"omega", 969}, {"thetasym", 977}, {"image", 8465},
                                    {"lang", 9001}, {"rsaquo", 8250}, {"amp", 38}, {"lt", 60}}) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(namedEntity(e.name), std::optional<char32_t>(e.cp));
  }
  // Entity names are case-sensitive and matched whole, so a longer or differently cased name gives
  // none.
  for (const char* missing : {"Nbsp", "AMP", "hellips", ""}) EXPECT_FALSE(namedEntity(missing)) << missing;
  EXPECT_EQ(namedColour("yellowgreen"), std::optional<std::uint32_t>(0x9ACD32));
  EXPECT_EQ(namedColour("MediumSpringGreen"), std::optional<std::uint32_t>(0x00FA9A));
  // Colour keywords ignore case, but cyan, magenta and the grey spellings other than lightgrey are
  // not among them.
  for (const char* missing : {"cyan", "magenta", "grey", "darkgrey", "lightgray"})
    EXPECT_FALSE(namedColour(missing)) << missing;
}

TEST(HtmlToRtf, TagParsing) {
  using Kind = HyperTextTag::Kind;
  struct Case {
    const char* text;
    Kind kind;
    bool end;
    std::vector<std::pair<std::string, std::string>> attributes;
  };
  // Tag names ignore case and leading blanks. A slash glued to the name is dropped, while a
  // separate slash becomes a nameless attribute. An unknown end tag keeps end false. A line break
  // separates the name from the attributes. Only one enclosing quote pair is removed, and a lone
  // quote is kept as the value. Repeated names are all kept, in order.
  const std::vector<Case> cases = {
      {"b", Kind::B, false, {}},
      {"/FONT", Kind::Font, true, {}},
      {"  h3", Kind::H3, false, {}},
      {"br/", Kind::Br, false, {}},
      {"br /", Kind::Br, false, {{"", "/"}}},
      {"blink", Kind::Unknown, false, {}},
      {"/blink", Kind::Unknown, false, {}},
      {"font face=\"Times New Roman\" size=3", Kind::Font, false,
       {{"FACE", "Times New Roman"}, {"SIZE", "3"}}},
      {"a href='x y.htm' title=\"it's\"", Kind::A, false, {{"HREF", "x y.htm"}, {"TITLE", "it's"}}},
      {"p\r\nalign=center", Kind::P, false, {{"ALIGN", "center"}}},
      {"img src=\"a\"b\"", Kind::Img, false, {{"SRC", "a\"b"}}},
      {"font color=\"\"", Kind::Font, false, {{"COLOR", ""}}},
      {"font color=\"", Kind::Font, false, {{"COLOR", "\""}}},
      {"li value=3 Value=4", Kind::Li, false, {{"VALUE", "3"}, {"VALUE", "4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HyperTextTag t = parseTag(c.text);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.end, c.end);
    EXPECT_EQ(t.attributes, c.attributes);
  }
  // value() looks up by the upper-case name and returns the first of the repeated entries.
  EXPECT_EQ(*parseTag("li value=3 Value=4").value("VALUE"), "3");
}

TEST(HtmlToRtf, MendedFaults) {
  // Returns the same 18 bytes for every source; they do not decode as a picture, so IMG tags in
  // these cases add nothing.
  const auto garbage = [](std::string_view) -> std::optional<std::string> {
    return std::string("\x89PNG\r\n\x1a\nnot really", 18);
  };
  struct Case {
    const char* what;
    std::string html;
    std::string body;
  };
  const std::vector<Case> cases = {
      // the mail's text cannot break or rewrite the RTF
      {"backslash and braces escaped", "a\\b{c}<b>}{\\par</b>", "a\\\\b\\{c\\}\\b \\}\\{\\\\par\\b0 "},
      {"last piece escaped too", "<b>x</b>{\\rtf", "\\b x\\b0 \\{\\\\rtf"},
      {"1252 characters as \\'hh", "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC", "Gr\\'fc\\'dfe \\'80"},
      {"single bytes read as 1252", "Gr\xFC\xDF\x65", "Gr\\'fc\\'dfe"},
      {"others as \\u with a fallback", "\xE6\x97\xA5\xF0\x9F\x98\x80",
       "\\u26085?\\u-10179?\\u-8704?"},
      {"link target escaped", "<a href=\"x}{y\">l</a>", "l (x\\}\\{y)"},
      // only well-formed references are replaced
      {"& and a later ;", "Tom & Jerry; hallo", "Tom & Jerry; hallo"},
      {"unknown name kept", "a &foo; b", "a &foo; b"},
      {"blank inside kept", "&am p;", "&am p;"},
      {"bad digits kept", "&#12a; &#xZ1;", "&#12a; &#xZ1;"},
      {"restarting & kept", "a&b &amp;", "a&b &"},
      {"capital X is hex too", "&#X41;", "A"},
      {"names HTML 4 adds", "&lt;b&gt; &quot;&euro;", "<b> \"\\'80"},
      {"references in the last piece", "<b>x</b>&amp;", "\\b x\\b0 &"},
      {"C1 numbers as code page 1252", "&#150;", "\\'96"},
      {"beyond Unicode", "&#1114112;", "\\u-3?"},
      {"beyond the basic plane", "&#128512;", "\\u-10179?\\u-8704?"},
      {"references are characters of the text",
       "x&amp;y a&#8364;b a&#x41;b caf&#233; &hearts; &#92;&#123;",
       "x&y a\\'80b aAb caf\\'e9 \\u9829? \\\\\\{"},
      // a bad value is left out and the rest of the mail follows
      {"FONT SIZE 12pt", "<font size=\"12pt\">a</font>b<b>c</b>", "a\\f0 \\cf0 b\\b c\\b0 "},
      {"FONT SIZE out of range", "<font size=99999>a", "a"},
      {"colour with a non-hex digit", "<font color=\"#GG0000\">a</font>b", "a\\f0 \\cf0 b"},
      {"picture that does not load", "a<img src=\"x.png\">b", "ab"},
      // counters stop at 0
      {"stray end tags", "</b></b><b>x</b>y", "\\b x\\b0 y"},
      {"stray end of TT", "</tt><tt>x</tt>", "\\f1 x\\f0 "},
      // white space between words is one blank
      {"line break between words", "a\r\nb\nc", "a b c"},
      {"runs collapse across tags", "a  \r\n <b> b</b>", "a \\b b\\b0 "},
      {"PRE keeps blanks and lines", "<pre>a  b\r\nc</pre>", "a  b\\line c\\par "},
      {"table cells apart", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
       "\r\na b\r\n\\par c\\par "},
      {"tag name before a line break", "<b\r\nclass=x>a</b>", "\\b a\\b0 "},
      // markup that is no tag is neither text nor eats text
      {"comment holding >", "a<!-- x > y -->b<!---->c", "abc"},
      {"conditional comment", "a<!--[if mso]><b>x</b><![endif]-->b", "ab"},
      {"unclosed comment is text", "a<!-- x > y", "a<!-- x > y"},
      {"< before a blank or digit is text", "a < b, 1<2 > 0", "a < b, 1<2 > 0"},
      {"HEAD left open ends at BODY", "<head><title>T<body>text", "text"},
      // left to us
      {"FONT SIZE 7", "<font size=7>x", "\\fs48 x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(body(c.html, garbage), c.body);
  }
}

TEST(HtmlToRtf, RemoteAndLocalSourcesReachOnlyTheLoader) {
  std::vector<std::string> asked;
  // Records each source it is asked for and loads nothing.
  HtmlToRtf converter([&asked](std::string_view src) -> std::optional<std::string> {
    asked.emplace_back(src);
    return std::nullopt;
  });
  std::string rtf = converter.convertToString(
      "<img src=\"http://example.com/a.png\"><img src=\"\"><img alt=x><img src=\"cid:p1\">ok");
  // Only non-empty SRC values reach the loader, in document order and unchanged, remote and cid:
  // ones alike. An empty SRC, or an IMG without one, makes no call.
  EXPECT_EQ(asked, (std::vector<std::string>{"http://example.com/a.png", "cid:p1"}));
  // Text after the IMG tags still converts when no picture loads.
  EXPECT_NE(rtf.find("ok\\par }"), std::string::npos);
  EXPECT_EQ(rtf.find("\\pict"), std::string::npos);
}

}  // namespace
}  // namespace ql::htmlview
