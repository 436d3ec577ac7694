/*
 * Checks documentText on whole documents. Each case parses its HTML, resolves styles and compares
 * the text with the expected string, labelling any failure by its name. The cases cover blank
 * collapsing, line breaks and blank lines around blocks, list markers and numbering from a start
 * attribute, tab-separated cells and rows, preformatted text, parts left out, links, quotes and
 * entities.
 */
#include "htmlview/engine/text.h"

#include <gtest/gtest.h>

#include "htmlview/engine/parser.h"

namespace ql::html {
namespace {

struct TextCase {
  const char* name;
  const char* html;
  const char* text;
};

// Every non-empty expected text ends with exactly one newline and never starts with one, and the
// empty document gives an empty string. With start=9 the ordered items are numbered 9 and 10.
const TextCase kCases[] = {
    {"empty", "", ""},
    {"blanks collapse", "  a \n\t b  ", "a b\n"},
    {"paragraphs are separated by a blank line", "<p>one</p><p>two</p>three", "one\n\ntwo\n\nthree\n"},
    {"divisions and breaks end lines", "<div>a</div><div>b<br>c<br><br>d</div>", "a\nb\nc\n\nd\n"},
    {"inline markup stays on the line", "a <b>bold</b>, <i>it</i><span>alic</span>", "a bold, italic\n"},
    {"headings", "<h1>Title</h1>text", "Title\n\ntext\n"},
    {"bulleted and numbered lists", "<ul><li>a<li>b</ul><ol start=9><li>c<li>d</ol>",
     "\xE2\x80\xA2 a\n\xE2\x80\xA2 b\n\n9. c\n10. d\n"},
    {"nested lists", "<ul><li>a<ul><li>b</ul><li>c</ul>", "\xE2\x80\xA2 a\n\xE2\x97\xA6 b\n\xE2\x80\xA2 c\n"},
    {"table cells by tabs, rows by lines", "<table><tr><td>a<td>b c<tr><td>d<td>e</table>after",
     "a\tb c\nd\te\nafter\n"},
    {"an empty cell keeps its tab", "<table><tr><td><td>b</table>", "\tb\n"},
    // a table inside a cell starts on a line of its own
    {"a nested table's rows", "<table><tr><td>a<td><table><tr><td>b<tr><td>c</table></table>", "a\t\nb\nc\n"},
    {"pre keeps its lines", "<p>x</p><pre>  a  b\n c</pre>y", "x\n\n  a  b\n c\n\ny\n"},
    {"hidden parts, head and scripts are left out",
     "<head><title>T</title><style>p{}</style></head><script>x()</script><p style=display:none>h</p>v", "v\n"},
    {"pictures are left out", "a <img src=x alt=Logo> b", "a b\n"},
    {"links show their text", "see <a href=\"http://x/\">here</a>.", "see here.\n"},
    {"quotes", "<p>Am Montag schrieb Anna:</p><blockquote>Hallo<blockquote>alt</blockquote></blockquote>",
     "Am Montag schrieb Anna:\n\nHallo\n\nalt\n"},
    {"entities", "Gr&uuml;&szlig;e&nbsp;&amp; &euro;", "Gr\xC3\xBC\xC3\x9F" "e\xC2\xA0& \xE2\x82\xAC\n"},
    {"horizontal rule", "a<hr>b", "a\n\nb\n"},
};

// resolveStyles must come first because the writer reads display, margins, list style and white
// space from each node's style.
TEST(HtmlText, ReadsDocumentsInReadingOrder) {
  for (const auto& c : kCases) {
    Document doc = parseHtml(c.html);
    resolveStyles(doc);
    EXPECT_EQ(documentText(doc), c.text) << c.name;
  }
}

}  // namespace
}  // namespace ql::html
