/*
 * Turns a styled DOM into plain text in reading order. documentText walks the root's children
 * depth-first through one TextWriter, which appends to a buffer and keeps state between nodes: a
 * pending count of line breaks asked for by blocks, a pending space from collapsed blanks, whether
 * output stands at a line start, whether a tab was just written, whether the next cell is the
 * first in its row, and list counters. Breaks and spaces are written only when the next visible
 * text or marker arrives, so nested blocks collapse to at most one blank line. take() is called
 * last.
 */
#include "htmlview/engine/text.h"

#include <unordered_map>

#include "htmlview/engine/layout.h"

namespace ql::html {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

class TextWriter {
 public:
  // Trailing spaces and newlines are dropped and one newline is added unless the output is empty;
  // for example, "a\n\n" becomes "a\n".
  std::string take() {
    while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
    if (!out_.empty()) out_ += '\n';
    return std::move(out_);
  }

  void node(const Node& n) {
    if (n.isText()) {
      text(n);
      return;
    }
    const Style& s = n.style;
    if (s.display == Display::None) return;
    if (n.is("br")) {
      lineEnd();
      // A br writes its newline at once rather than through the pending count, so "c<br><br>d"
      // leaves a blank line.
      out_ += '\n';
      atLineStart_ = true;
      space_ = false;
      return;
    }
    if (n.is("img")) return;
    if (s.display == Display::Inline) {
      children(n);
      return;
    }
    if (s.display == Display::TableCell) {
      // Each cell after the first in a row gets a tab, even when empty. Pending breaks are cleared
      // so that the cell stays on the row's line.
      if (!firstCell_) {
        space_ = false;
        trimLineEnd();
        out_ += '\t';
        atLineStart_ = false;
        pendingBreaks_ = 0;
        tabPending_ = true;
      }
      firstCell_ = false;
      children(n);
      return;
    }
    if (s.display == Display::TableRow) {
      need(1);
      bool saved = firstCell_;
      firstCell_ = true;
      children(n);
      firstCell_ = saved;
      need(1);
      return;
    }
    // A block with a top margin asks for two breaks, giving a blank line, and one without asks for
    // a single break. need() keeps the larger request.
    need(s.margin.top > 0 ? 2 : 1);
    if (s.display == Display::ListItem && s.listStyle != ListStyle::None) {
      int number = listItemNumber(n, counters_);
      flushBreaks();
      out_ += listMarkerText(s.listStyle, number);
      out_ += ' ';
      atLineStart_ = false;
    } else if (s.display == Display::ListItem) {
      listItemNumber(n, counters_);
    }
    bool saved = firstCell_;
    firstCell_ = true;
    children(n);
    firstCell_ = saved;
    need(s.margin.bottom > 0 ? 2 : 1);
  }

 private:
  void children(const Node& n) {
    for (const auto& c : n.children) node(*c);
  }

  void need(int breaks) {
    space_ = false;
    // Requests before any output are ignored, so the text never starts with line breaks.
    if (out_.empty()) return;
    pendingBreaks_ = std::max(pendingBreaks_, breaks);
  }

  void trimLineEnd() {
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
  }

  void lineEnd() { trimLineEnd(); }

  void flushBreaks() {
    if (pendingBreaks_ == 0) return;
    trimLineEnd();
    int have = 0;
    // Newlines already at the end are counted so that a request is not doubled. For example, after
    // a br's "\n", a request for 2 adds only one more.
    for (std::size_t k = out_.size(); k-- > 0 && out_[k] == '\n';) ++have;
    if (out_.empty()) have = pendingBreaks_;
    for (; have < pendingBreaks_; ++have) out_ += '\n';
    pendingBreaks_ = 0;
    atLineStart_ = true;
  }

  void text(const Node& n) {
    const Style& s = n.style;
    std::string_view t = n.text;
    if (s.whiteSpace == WhiteSpace::Pre || s.whiteSpace == WhiteSpace::PreWrap) {
      if (t.empty()) return;
      flushBreaks();
      if (space_) out_ += ' ';
      space_ = false;
      for (char c : t) {
        if (c != '\r') out_ += c;
      }
      atLineStart_ = !out_.empty() && out_.back() == '\n';
      tabPending_ = false;
      return;
    }
    std::size_t i = 0;
    while (i < t.size()) {
      if (isSpace(t[i])) {
        while (i < t.size() && isSpace(t[i])) ++i;
        // Blanks become a space only in mid-line, and not right after a tab or before pending
        // breaks.
        if (!atLineStart_ && !tabPending_ && pendingBreaks_ == 0) space_ = true;
        continue;
      }
      std::size_t start = i;
      while (i < t.size() && !isSpace(t[i])) ++i;
      flushBreaks();
      if (space_ && !atLineStart_) out_ += ' ';
      space_ = false;
      out_.append(t.substr(start, i - start));
      atLineStart_ = false;
      tabPending_ = false;
    }
  }

  std::string out_;
  int pendingBreaks_ = 0;
  bool space_ = false;
  bool atLineStart_ = true;
  bool tabPending_ = false;
  bool firstCell_ = true;
  std::unordered_map<const Node*, int> counters_;
};

}  // namespace

std::string documentText(const Document& document) {
  TextWriter w;
  for (const auto& c : document.root->children) w.node(*c);
  return w.take();
}

}  // namespace ql::html
