#pragma once
// The simple HTML walk that prints HTML bodies: paragraphs with alignment and indents, inline
// runs with their font styles, lists, SUB/SUP, PRE blocks, rules and tables as rows of cells,
// each cell in the font its content asks for.
// Nesting is bounded (html_bounds.h), so no mail pushes its text off the page.
#include <string>
#include <string_view>
#include <vector>

namespace ql::print {

struct StyledRun {
  std::string text;
  bool bold = false, italic = false, underline = false, strikethrough = false;
  double size = 0;  // points
  int offset = 0;   // twips, positive downwards
  std::string face = {};  // a table cell's own font; empty: the body font
};

struct HtmlParagraph {
  std::vector<StyledRun> runs;
  int align = 0;  // 0 left, 1 centre, 2 right
  int leftIndent = 0, firstLineIndent = 0, tabIndent = 0;
  bool preformatted = false;  // PRE: fixed pitch, single spacing, text unchanged
  bool rule = false;          // HR: a line across the text area
  std::string text() const;   // the runs' text joined
};

// Walks `html` for a body font of `fontSize` points on a text area `textWidth` twips wide.
std::vector<HtmlParagraph> walkHtml(std::string_view html, double fontSize, int textWidth);

}  // namespace ql::print
