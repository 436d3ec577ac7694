#include "print/page_layout.h"

#include <algorithm>
#include <cmath>

namespace ql::print {

namespace {

struct Piece {
  std::string_view text;
  const RunStyle* style;
};

// Breaks one hard line of styled pieces into lines of runs between `left` (after the first
// line) and `right`. A word may run over several pieces ("Ham<b>burg</b>") and is kept whole
// where it fits; blanks keep the style they were written in and vanish only at a break.
class LineBreaker {
 public:
  LineBreaker(const PageStyle& style, const TextMeasure& measure, int firstX, int restX, int right)
      : style_(style), measure_(measure), restX_(restX), right_(right) {
    startLine(firstX);
  }

  std::vector<std::vector<TextRun>> lines(const std::vector<Piece>& pieces) {
    std::vector<Piece> word;
    auto endWord = [&] {
      if (!word.empty()) placeWord(word);
      word.clear();
    };
    for (const Piece& piece : pieces) {
      std::string_view text = piece.text;
      std::size_t i = 0;
      while (i < text.size()) {
        char c = text[i];
        if (c == '\t') {
          endWord();
          tab();
          ++i;
        } else if (c == ' ') {
          endWord();
          std::size_t j = text.find_first_not_of(' ', i);
          if (j == std::string_view::npos) j = text.size();
          blanks(j - i, piece.style);
          i = j;
        } else {
          std::size_t j = text.find_first_of(" \t", i);
          if (j == std::string_view::npos) j = text.size();
          word.push_back({text.substr(i, j - i), piece.style});
          i = j;
        }
      }
    }
    endWord();
    flush();
    done_.push_back(std::move(line_));
    return std::move(done_);
  }

 private:
  FontSpec font(const RunStyle* s) const { return fontOf(style_.font, *s); }
  int width(std::string_view s, const RunStyle* st) const { return s.empty() ? 0 : measure_.textWidth(s, font(st)); }
  int blankWidth() const { return pendingBlanks_ ? width(std::string(pendingBlanks_, ' '), blankStyle_) : 0; }

  void startLine(int x) {
    x_ = x;
    run_ = TextRun{x, {}};
    pendingBlanks_ = 0;
    wrapped_ = false;
    afterTab_ = false;
  }
  void flush() {
    if (!run_.text.empty()) line_.push_back(run_);
    run_ = TextRun{x_, {}};
  }
  void newLine() {
    flush();
    done_.push_back(std::move(line_));
    line_.clear();
    startLine(restX_);
    wrapped_ = true;
  }
  bool lineEmpty() const { return line_.empty() && run_.text.empty(); }

  void blanks(std::size_t n, const RunStyle* style) {
    // blanks at a wrapped line's start are swallowed by the break
    if (wrapped_ && lineEmpty()) return;
    if (pendingBlanks_ == 0) blankStyle_ = style;
    pendingBlanks_ += n;
  }

  void tab() {
    int x = x_ + blankWidth();
    pendingBlanks_ = 0;
    int origin = style_.page.left;
    int stop = origin + ((x - origin) / style_.tabStop + 1) * style_.tabStop;
    if (x < restX_) stop = restX_;  // a hanging indent is the first stop
    if (stop >= right_) {
      newLine();
      return;
    }
    flush();
    x_ = stop;
    run_ = TextRun{x_, {}};
    afterTab_ = true;
  }

  // The longest prefix of `w` no wider than `room`: widening steps, then halving, so that a
  // very long word costs a few measurements per line, not one per character.
  std::size_t fitting(std::string_view w, const RunStyle* st, int room) const {
    if (room < 0) return 0;
    std::size_t good = 0, step = 1;
    while (good < w.size()) {
      std::size_t n = std::min(w.size(), good + step);
      if (width(w.substr(0, n), st) > room) break;
      good = n;
      step *= 2;
    }
    if (good == w.size()) return good;
    std::size_t bad = std::min(w.size(), good + step);
    while (bad - good > 1) {
      std::size_t mid = good + (bad - good) / 2;
      (width(w.substr(0, mid), st) <= room ? good : bad) = mid;
    }
    return good;
  }

  void placeWord(const std::vector<Piece>& word) {
    int total = 0;
    for (const Piece& p : word) total += width(p.text, p.style);
    if (x_ + blankWidth() + total <= right_ || (!lineEmpty() && restX_ + total <= right_)) {
      if (x_ + blankWidth() + total > right_) newLine();  // the word starts the next line
      for (const Piece& p : word) place(p.text, p.style);
      return;
    }
    // a word longer than a whole line: as many characters as fit, at least one
    for (const Piece& piece : word) {
      std::string_view w = piece.text;
      while (!w.empty()) {
        std::size_t n = fitting(w, piece.style, right_ - x_ - blankWidth());
        if (n == w.size()) {
          place(w, piece.style);
          break;
        }
        if (n == 0 && !lineEmpty()) {
          newLine();
          continue;
        }
        n = std::max<std::size_t>(n, 1);
        place(w.substr(0, n), piece.style);
        w.remove_prefix(n);
        if (!w.empty()) newLine();
      }
    }
  }

  // Adds `text` to the line in `style`: to the open run when it has that style, else as a new run.
  void add(std::string_view text, const RunStyle* style) {
    if (!run_.text.empty() && run_.style == *style) {
      run_.text += text;
    } else {
      bool joined = !run_.text.empty() || (!line_.empty() && !afterTab_);
      flush();
      run_ = TextRun{x_, std::string(text), *style, joined};
    }
    afterTab_ = false;
    x_ += width(text, style);
  }

  void place(std::string_view w, const RunStyle* style) {
    if (pendingBlanks_) {
      std::string b(pendingBlanks_, ' ');
      if (!lineEmpty() && run_.text.empty() && afterTab_) {
        x_ += width(b, blankStyle_);  // blanks after a TAB move the run on
      } else {
        add(b, blankStyle_);  // between words, and leading blanks of a hard line, they are text
      }
      pendingBlanks_ = 0;
    }
    add(w, style);
  }

  const PageStyle& style_;
  const TextMeasure& measure_;
  int restX_, right_;
  int x_ = 0;
  std::size_t pendingBlanks_ = 0;
  const RunStyle* blankStyle_ = nullptr;
  bool wrapped_ = false, afterTab_ = false;
  TextRun run_;
  std::vector<TextRun> line_;
  std::vector<std::vector<TextRun>> done_;
};

// The lines of a paragraph's text; `afterReturn` when the line follows a CR (CR LF): such a
// line starts afresh at the first-line indent, as a header field does; after a lone LF the text
// goes on at the paragraph's indent.
struct HardLine {
  std::vector<Piece> pieces;
  bool afterReturn = true;
};
std::vector<HardLine> hardLines(const std::vector<StyledText>& styled) {
  std::vector<HardLine> out(1);
  bool pendingCr = false;  // a CR whose LF may stand in the next piece
  for (const StyledText& s : styled) {
    std::string_view text = s.text;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && pendingCr && i == 0) {
        start = 1;
        pendingCr = false;
        continue;
      }
      pendingCr = false;
      if (text[i] == '\r' || text[i] == '\n') {
        if (i > start) out.back().pieces.push_back({text.substr(start, i - start), &s.style});
        out.push_back({{}, text[i] == '\r'});
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        else if (text[i] == '\r' && i + 1 == text.size()) pendingCr = true;
        start = i + 1;
      }
    }
    if (start < text.size()) out.back().pieces.push_back({text.substr(start), &s.style});
  }
  return out;
}

struct LineExtent {
  int height, ascent;
};
// A line's height and baseline: from the highest top to the lowest bottom of its runs, each
// moved by its offset; an empty line is one of the body font.
LineExtent extentOf(const std::vector<TextRun>& runs, const PageStyle& style, const TextMeasure& measure) {
  int bodyHeight = std::max(1, measure.lineHeight(style.font));
  if (runs.empty()) return {bodyHeight, measure.ascent(style.font)};
  int above = 0, below = 0;
  for (const TextRun& r : runs) {
    FontSpec f = fontOf(style.font, r.style);
    int h = std::max(1, measure.lineHeight(f)), a = std::clamp(measure.ascent(f), 0, h);
    int off = boundedOffset(r.style.offset, bodyHeight);
    above = std::max(above, a - off);
    below = std::max(below, h - a + off);
  }
  return {std::max(1, above + below), above};
}

// Moves a line's runs right by the room after its last run (all of it, or half to centre).
void aligned(std::vector<TextRun>& runs, int align, int right, const PageStyle& style, const TextMeasure& measure) {
  if (runs.empty()) return;
  const TextRun& last = runs.back();
  int room = right - last.x - measure.textWidth(last.text, fontOf(style.font, last.style));
  int shift = align == 2 ? room : room / 2;
  if (shift <= 0) return;
  for (TextRun& r : runs) r.x += shift;
}

}  // namespace

int cmToTwips(float cm) {
  if (!std::isfinite(cm) || cm < 0) return 0;
  return static_cast<int>(std::lround(std::min(cm, 100.0f) * kTwipsPerCm));
}

PageGeometry pageWithMargins(PageGeometry paper, const PrintProfile& p) {
  paper.top = cmToTwips(p.top);
  paper.bottom = cmToTwips(p.bottom);
  paper.left = cmToTwips(p.left);
  paper.right = cmToTwips(p.right);
  return paper;
}

int boundedLineSpace(int percent) { return std::clamp(percent, 50, 200); }

FontSpec fontOf(const FontSpec& body, const RunStyle& style) {
  FontSpec f = body;
  f.bold = body.bold || style.bold;
  f.italic = body.italic || style.italic;
  f.underline = body.underline || style.underline;
  f.strikethrough = body.strikethrough || style.strikethrough;
  if (style.size > 0 && std::isfinite(style.size)) f.size = std::min(style.size, 1638.0);
  if (!style.face.empty()) f.name = style.face;
  return f;
}

int boundedOffset(int offset, int bodyLineHeight) {
  int most = std::max(0, bodyLineHeight);
  return std::clamp(offset, -most, most);
}

std::string PlacedLine::text() const {
  std::string t;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0 && !runs[i].joined) t += ' ';
    t += runs[i].text;
  }
  return t;
}

std::vector<Page> layoutPages(const PageDocument& doc, const PageStyle& style, const TextMeasure& measure) {
  const PageGeometry& g = style.page;
  int lineHeight = std::max(1, measure.lineHeight(style.font));
  int spacing = boundedLineSpace(style.lineSpace);
  int left = g.left, right = std::max(g.left + 1, g.width - g.right);
  int bottom = g.height - g.bottom;

  std::vector<Page> pages(1);
  int y = g.top;
  bool pageEmpty = true;
  auto place = [&](std::vector<TextRun> runs, bool rule) {
    LineExtent e = extentOf(runs, style, measure);
    if (!pageEmpty && y + e.height > bottom) {
      pages.push_back(Page{static_cast<int>(pages.size()) + 1, {}, {}, {}});
      y = g.top;
      pageEmpty = true;
    }
    pages.back().lines.push_back(PlacedLine{y, std::move(runs), rule, e.height, e.ascent});
    y += std::max(1, e.height * spacing / 100);
    pageEmpty = false;
  };

  for (const auto& para : doc.paragraphs) {
    if (para.rule) {
      place({}, true);
      continue;
    }
    int restX = std::clamp(left + para.leftIndent, left, right - 1);
    int firstX = std::clamp(restX + para.firstLineIndent, left, right - 1);
    std::vector<StyledText> plain;
    if (para.styled.empty()) plain.push_back({para.text, {}});
    for (const auto& hard : hardLines(para.styled.empty() ? plain : para.styled)) {
      LineBreaker breaker(style, measure, hard.afterReturn ? firstX : restX, restX, right);
      for (auto& runs : breaker.lines(hard.pieces)) {
        if (para.align == 1 || para.align == 2) aligned(runs, para.align, right, style, measure);
        place(std::move(runs), false);
      }
    }
  }

  int headlineY = std::max(0, g.top / 2 - lineHeight / 2);
  int footerY = std::max(0, g.height - g.bottom / 2 - lineHeight / 2);
  for (auto& page : pages) {
    if (!doc.headline.empty())
      page.headline = PlacedLine{headlineY, {TextRun{left, fieldLineText(doc.headline, page.number)}}, false, lineHeight, measure.ascent(style.font)};
    if (!doc.footer.empty())
      page.footer = PlacedLine{footerY, {TextRun{left, fieldLineText(doc.footer, page.number)}}, false, lineHeight, measure.ascent(style.font)};
  }
  return pages;
}

}  // namespace ql::print
