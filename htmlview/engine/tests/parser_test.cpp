/*
 * Checks that parseHtml repairs broken markup into the trees browsers build, by comparing a
 * serialized dump of the result with expected markup. Further tests cover character references in
 * text and in attribute values, and the first doctype, the title and the style sheets the document
 * keeps. They also cover the limits on depth and node count, which must not lose text, and charset
 * detection and decoding of raw bytes into UTF-8 through decodeDocument and parseHtmlBytes.
 */
#include "htmlview/engine/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "htmlview/engine/charset.h"
#include "htmlview/engine/tests/tree_dump.h"

namespace ql::html {
namespace {

using testing::dump;
using testing::dumpBody;

struct TreeCase {
  const char* name;
  const char* html;
  // dumpBody serializes only the body's children, so most expectations show no html, head or body
  // tags.
  const char* tree;  // the body's content; the whole document where it starts with "<html>"
};

// Broken markup as mail writers and hand-edited newsletters produce it.
const TreeCase kTreeCases[] = {
    {"unclosed paragraphs", "<p>one<p>two", "<p>one</p><p>two</p>"},
    {"a block closes the paragraph", "<p>text<div>block</div>after", "<p>text</p><div>block</div>after"},
    {"list items without ends", "<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
    {"nested list ends close open items", "<ul><li>a<ul><li>b</ul></ul>c",
     "<ul><li>a<ul><li>b</li></ul></li></ul>c"},
    {"definition terms", "<dl><dt>t<dd>d<dt>u</dl>", "<dl><dt>t</dt><dd>d</dd><dt>u</dt></dl>"},
    {"cells without rows and bodies", "<table><td>a<td>b<tr><td>c</table>",
     "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>"},
    {"rows without cell ends", "<table><tr><td>a<tr><td>b</table>",
     "<table><tbody><tr><td>a</td></tr><tr><td>b</td></tr></tbody></table>"},
    {"a table end closes open cells and their content",
     "<table><tr><td><div><b>x</table>y", "<table><tbody><tr><td><div><b>x</b></div></td></tr></tbody></table>y"},
    {"nested table", "<table><tr><td><table><tr><td>in</table>out</table>",
     "<table><tbody><tr><td><table><tbody><tr><td>in</td></tr></tbody></table>out</td></tr></tbody></table>"},
    {"text between rows goes before the table", "<table><tr>stray<td>a</table>",
     "stray<table><tbody><tr><td>a</td></tr></tbody></table>"},
    {"a paragraph between rows goes before the table", "<table><p>lost<tr><td>a</table>",
     "<p>lost</p><table><tbody><tr><td>a</td></tr></tbody></table>"},
    {"a form between rows is dropped", "<table><form action=x><tr><td>a</td></tr></form></table>",
     "<table><tbody><tr><td>a</td></tr></tbody></table>"},
    {"cells outside any table are dropped", "<td>a</td><tr>b", "ab"},
    {"stray end tags", "</div>a</b>b</table>", "ab"},
    {"an inline end does not reach past a block", "<span><div>a</span>b</div>",
     "<span><div>ab</div></span>"},
    {"a block end closes formatting, which opens again after it", "<div><b>a</div>b", "<div><b>a</b></div><b>b</b>"},
    {"formatting carries over into the next paragraph", "<p><font color=red><b>one<p>two</b>three",
     "<p><font color=red><b>one</b></font></p><p><font color=red><b>two</b>three</font></p>"},
    {"at most three equal formatting elements are reopened", "<p><b><b><b><b>x<p>y",
     "<p><b><b><b><b>x</b></b></b></b></p><p><b><b><b>y</b></b></b></p>"},
    {"formatting stays inside its table cell", "<table><tr><td><b>x<td>y</table>z",
     "<table><tbody><tr><td><b>x</b></td><td>y</td></tr></tbody></table>z"},
    {"an end of formatting not open is ignored", "a</b>b<i>c</i></i>d", "ab<i>c</i>d"},
    {"misnested formatting", "<b>1<i>2</b>3</i>4", "<b>1<i>2</i></b><i>3</i>4"},
    {"a lone paragraph end is an empty paragraph", "a</p>b", "a<p></p>b"},
    {"comments and conditional comments",
     "a<!-- x <b> -->b<!--[if gte mso 9]><xml><o:x/></xml><![endif]-->c<!---->d", "abcd"},
    {"an unterminated comment runs to the end", "a<!-- b <p>c", "a"},
    {"doctype and processing instructions", "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><?xml version=\"1.0\"?>x",
     "x"},
    {"a lone less-than is text", "a < b <3 <> c", "a < b <3 <> c"},
    {"tag and attribute names in any case, quoted and unquoted values",
     "<FONT COLOR=red Face='Arial' size=\"2\">x</FONT>", "<font color=red face=Arial size=2>x</font>"},
    {"the first of repeated attributes counts", "<p class=a class=b>x", "<p class=a>x</p>"},
    {"attributes without values", "<td nowrap>", ""},
    {"self-closing void and non-void tags", "a<br/>b<div/>c", "a<br>b<div>c</div>"},
    {"an end tag of br is a break", "a</br>b", "a<br>b"},
    {"image is an alias of img", "<image src=x.png>", "<img src=x.png>"},
    {"headings do not nest", "<h1>a<h2>b</h2>c", "<h1>a</h1><h2>b</h2>c"},
    {"head and body", "<html><head><title>T</title></head><body bgcolor=red><p>x</body></html>after",
     "<html><head><title>T</title></head><body bgcolor=red><p>xafter</p></body></html>"},
    {"a second body adds its attributes", "<body text=black><p>x<body bgcolor=white text=red>",
     "<html><body text=black bgcolor=white><p>x</p></body></html>"},
    {"content in the head ends it", "<html><head><title>T</title>text",
     "<html><head><title>T</title></head><body>text</body></html>"},
    {"content implies html and body", "<title>T</title><p>x", "<html><title>T</title><body><p>x</p></body></html>"},
    {"blanks before the content", " \n <p>x", "<p>x</p>"},
    {"style and script keep their markup as text",
     "<style>p>b{color:red}</style><script>if(a<b)x=\"</b>\"</script>c",
     "<html><style>p>b{color:red}</style><script>if(a<b)x=\"</b>\"</script><body>c</body></html>"},
    {"raw text ends at its end tag in any case", "<SCRIPT>x</Script >y", "<html><script>x</script><body>y</body></html>"},
    {"title references are decoded, style ones not", "<title>a&amp;b</title><style>a&amp;b</style>",
     "<html><title>a&b</title><style>a&amp;b</style></html>"},
    {"Office tags with name spaces", "<p>x<o:p></o:p></p>", "<p>x<o:p></o:p></p>"},
    {"a tag cut off by the end of input is dropped", "a<b class=", "a"},
    {"a meta before the content", "<meta charset=utf-8>x", "<html><meta charset=utf-8><body>x</body></html>"},
    {"an unterminated quote drops the rest", "<a href=\"x>y</a>", ""},
    // compatibility mode (no doctype, or an old one) keeps a table inside an open paragraph
    {"a table inside a paragraph", "<p>a<table><tr><td>b</table>c",
     "<p>a<table><tbody><tr><td>b</td></tr></tbody></table>c</p>"},
    {"a table closes the paragraph in standards mode", "<!DOCTYPE html><p>a<table><tr><td>b</table>c",
     "<p>a</p><table><tbody><tr><td>b</td></tr></tbody></table>c"},
};

TEST(HtmlParser, BuildsTheTreesBrowsersBuild) {
  for (const auto& c : kTreeCases) {
    Document doc = parseHtml(c.html);
    // substr(0, 6) never throws on shorter strings such as "" or "ab", because position 0 is
    // always in range. It simply yields the whole string.
    bool whole = std::string_view(c.tree).substr(0, 6) == "<html>";
    EXPECT_EQ(whole ? dump(doc) : dumpBody(doc), c.tree) << c.name;
  }
}

struct TextCase {
  const char* name;
  const char* html;
  const char* text;
};

// Expected text is UTF-8 bytes, so references to characters outside ASCII appear as escaped byte
// sequences.
const TextCase kReferenceCases[] = {
    {"named", "&amp;&lt;&gt;&quot;&apos;&euro;&auml;&Auml;&szlig;", "&<>\"'\xE2\x82\xAC\xC3\xA4\xC3\x84\xC3\x9F"},
    {"no-break space", "a&nbsp;b", "a\xC2\xA0" "b"},
    {"decimal and hexadecimal", "&#228;&#xE4;&#XE4;&#x20AC;&#8364", "\xC3\xA4\xC3\xA4\xC3\xA4\xE2\x82\xAC\xE2\x82\xAC"},
    {"numbers of code page 1252's range", "&#150;&#128;&#147;", "\xE2\x80\x93\xE2\x82\xAC\xE2\x80\x9C"},
    {"out of range and NUL", "&#0;&#x110000;&#99999999999;&#xD800;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"old names without semicolon", "&copy 2024 &amp AT&T", "\xC2\xA9 2024 & AT&T"},
    {"unknown names stay", "&unknown; &; & x &#; &#x;", "&unknown; &; & x &#; &#x;"},
    {"case matters", "&AMP; &Amp;", "& &Amp;"},
};

TEST(HtmlParser, DecodesCharacterReferencesInText) {
  for (const auto& c : kReferenceCases) {
    Document doc = parseHtml(c.html);
    // With text only, the dumped body is the decoded text itself.
    EXPECT_EQ(dumpBody(doc), c.text) << c.name;
  }
}

TEST(HtmlParser, AttributeValuesKeepAddressParameters) {
  // In an attribute, a name without a semicolon that is followed by "=" stays as written, as in
  // "&copy=2" and "&lt=4". "&amp;" and "&euro;" decode. In the title, the second "&copy" has no
  // semicolon and is not followed by "=", so it decodes too.
  Document doc = parseHtml("<a href=\"x?a=1&copy=2&amp;b=3&lt=4&euro;\" title=&copy;&copy>");
  // Root, then the implied html, then the implied body, then the anchor. This depends on the
  // parser supplying html and body.
  const Node& a = *doc.root->children[0]->children[0]->children[0];
  ASSERT_TRUE(a.is("a"));
  EXPECT_EQ(*a.attribute("href"), "x?a=1&copy=2&b=3&lt=4\xE2\x82\xAC");
  EXPECT_EQ(*a.attribute("title"), "\xC2\xA9\xC2\xA9");
}

TEST(HtmlParser, KeepsTheFirstDoctype) {
  // The first doctype is kept verbatim and later ones are ignored.
  EXPECT_EQ(parseHtml("<!doctype html><!DOCTYPE x><p>").doctype, "<!doctype html>");
  // A doctype inside a comment does not count, leaving the field empty.
  EXPECT_EQ(parseHtml("<p><!-- <!DOCTYPE html> -->").doctype, "");
}

TEST(HtmlParser, CollectsStyleSheetsAndTitle) {
  Document doc = parseHtml("<head><title>Hallo</title><style>p{}</style></head><body><style>b{}</style>");
  // The title is its decoded text, without tags.
  EXPECT_EQ(doc.title, "Hallo");
  // Sheets are collected in document order from the head and from the body alike.
  ASSERT_EQ(doc.styleSheets.size(), 2u);
  EXPECT_EQ(doc.styleSheets[0], "p{}");
  EXPECT_EQ(doc.styleSheets[1], "b{}");
}

// Counts the nodes on the longest path from n, so a leaf is 1 and the root is included.
std::size_t depthOf(const Node& n) {
  std::size_t d = 0;
  for (const auto& c : n.children) d = std::max(d, depthOf(*c));
  return d + 1;
}

// Each opener is repeated 5000 times with an "x" after it.
TEST(HtmlParser, BoundsDeepNestingAndKeepsTheText) {
  for (const char* tag : {"<div>", "<b>", "<table>", "<table><tr><td>", "<ul><li>", "<blockquote>",
                          "<font face=Arial>"}) {
    std::string html;
    for (int i = 0; i < 5000; ++i) html += std::string(tag) + "x";
    ParseLimits limits;
    Document doc = parseHtml(html, limits);
    EXPECT_TRUE(doc.truncated) << tag;
    // maxDepth + 1 because depthOf also counts the root node.
    EXPECT_LE(depthOf(*doc.root), limits.maxDepth + 1) << tag;
    std::string all = dump(doc);
    // All 5000 "x" must survive: the depth limit stops nesting, not text.
    EXPECT_EQ(std::count(all.begin(), all.end(), 'x'), 5000) << tag;
  }
}

TEST(HtmlParser, BoundsTheNumberOfNodes) {
  std::string html;
  for (int i = 0; i < 2000; ++i) html += "<span>q</span>";
  ParseLimits limits;
  // A small limit, so 2000 spans far exceed it.
  limits.maxNodes = 100;
  Document doc = parseHtml(html, limits);
  EXPECT_TRUE(doc.truncated);
  std::string all = dump(doc);
  // Every "q" is kept even when its span is not.
  EXPECT_EQ(std::count(all.begin(), all.end(), 'q'), 2000);
  // Each element dumps as one opening and one end tag. This bound allows at most about 100
  // elements.
  EXPECT_LE(std::count(all.begin(), all.end(), '<'), 2 * 100);
}

struct CharsetCase {
  const char* name;
  // A std::string, so bytes after an embedded NUL are kept when the length is given, as in the
  // UTF-16 and NUL cases.
  std::string bytes;
  const char* declared;
  const char* utf8;
};

// `declared` is the charset label from outside the document, and "" means none. Per the cases: a
// byte-order mark beats the label, the label beats a meta tag, and a meta tag counts only without
// a label. With neither, valid UTF-8 stays UTF-8 and other bytes are read as a single-byte
// charset. Unknown labels fall back as if none were given.
const CharsetCase kCharsetCases[] = {
    {"Latin-1 declared", "Gr\xFC\xDF" "e", "iso-8859-1", "Gr\xC3\xBC\xC3\x9F" "e"},
    {"Latin-1 read as 1252", "\x80\x96", "ISO-8859-1", "\xE2\x82\xAC\xE2\x80\x93"},
    {"1252", "\x80\x84\x93", "windows-1252", "\xE2\x82\xAC\xE2\x80\x9E\xE2\x80\x9C"},
    {"Latin-9 euro", "\xA4\xBC", "iso-8859-15", "\xE2\x82\xAC\xC5\x92"},
    {"Latin-2", "\xA3\xF3\xB3", "latin2", "\xC5\x81\xC3\xB3\xC5\x82"},
    {"1250", "\x8A\xB9\xE8", "windows-1250", "\xC5\xA0\xC4\x85\xC4\x8D"},
    {"UTF-8 declared", "\xC3\xA4", "UTF-8", "\xC3\xA4"},
    {"malformed UTF-8", "a\xC3(\xF0\x9F", "utf-8", "a\xEF\xBF\xBD(\xEF\xBF\xBD"},
    {"overlong UTF-8", "\xC0\xAF", "utf-8", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"meta charset", "<meta charset=\"utf-8\">\xC3\xA4", "", "<meta charset=\"utf-8\">\xC3\xA4"},
    {"meta http-equiv", "<META HTTP-EQUIV=Content-Type CONTENT=\"text/html; charset=iso-8859-15\">\xA4", "",
     "<META HTTP-EQUIV=Content-Type CONTENT=\"text/html; charset=iso-8859-15\">\xE2\x82\xAC"},
    {"the mail part's charset wins over meta", "<meta charset=utf-8>\xC3\xA4", "iso-8859-1",
     "<meta charset=utf-8>\xC3\x83\xC2\xA4"},
    {"byte-order mark wins", "\xEF\xBB\xBF\xC3\xA4", "iso-8859-1", "\xC3\xA4"},
    {"UTF-16 with mark", std::string("\xFF\xFE" "a\0\xE4\0", 6), "", "a\xC3\xA4"},
    {"no charset, UTF-8 text", "Gr\xC3\xBC\xC3\x9F" "e", "", "Gr\xC3\xBC\xC3\x9F" "e"},
    {"no charset, 8-bit text", "Gr\xFC\xDF" "e", "", "Gr\xC3\xBC\xC3\x9F" "e"},
    {"unknown label", "\xE4", "x-unknown", "\xC3\xA4"},
    {"NUL bytes", std::string("a\0b", 3), "", "a\xEF\xBF\xBD" "b"},
};

TEST(HtmlCharset, DecodesIntoUtf8) {
  for (const auto& c : kCharsetCases) {
    // The result is always UTF-8. Bad or overlong sequences and NUL bytes each become the
    // replacement character.
    EXPECT_EQ(decodeDocument(c.bytes, c.declared), c.utf8) << c.name;
  }
}

TEST(HtmlCharset, ParsesDecodedBytes) {
  // No label is given, so the meta's charset decides how the 0xA4 byte is read.
  Document doc = parseHtmlBytes("<meta charset=iso-8859-15><p>\xA4 5</p>");
  EXPECT_EQ(dump(doc), "<html><meta charset=iso-8859-15><body><p>\xE2\x82\xAC 5</p></body></html>");
}

}  // namespace
}  // namespace ql::html
