#include "print/page_layout.h"

#include <algorithm>
#include <cmath>

namespace ql::print {

namespace {

// Breaks one hard line into lines of runs between `left` (after the first line) and `right`.
class LineBreaker {
 public:
  LineBreaker(const PageStyle& style, const TextMeasure& measure, int firstX, int restX, int right)
      : style_(style), measure_(measure), restX_(restX), right_(right) {
    startLine(firstX);
  }

  std::vector<std::vector<TextRun>> lines(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      char c = text[i];
      if (c == '\t') {
        tab();
        ++i;
      } else if (c == ' ') {
        std::size_t j = text.find_first_not_of(' ', i);
        if (j == std::string_view::npos) j = text.size();
        blanks(j - i);
        i = j;
      } else {
        std::size_t j = text.find_first_of(" \t", i);
        if (j == std::string_view::npos) j = text.size();
        word(text.substr(i, j - i));
        i = j;
      }
    }
    flush();
    done_.push_back(std::move(line_));
    return std::move(done_);
  }

 private:
  int width(std::string_view s) const { return measure_.textWidth(s, style_.font); }

  void startLine(int x) {
    x_ = x;
    run_ = TextRun{x, {}};
    pendingBlanks_ = 0;
    wrapped_ = false;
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

  void blanks(std::size_t n) {
    // blanks at a wrapped line's start are swallowed by the break
    if (wrapped_ && lineEmpty()) return;
    pendingBlanks_ += n;
  }

  void tab() {
    int x = x_ + (pendingBlanks_ ? width(std::string(pendingBlanks_, ' ')) : 0);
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
  }

  // The longest prefix of `w` no wider than `room`: widening steps, then halving, so that a
  // very long word costs a few measurements per line, not one per character.
  std::size_t fitting(std::string_view w, int room) const {
    if (room < 0) return 0;
    std::size_t good = 0, step = 1;
    while (good < w.size()) {
      std::size_t n = std::min(w.size(), good + step);
      if (width(w.substr(0, n)) > room) break;
      good = n;
      step *= 2;
    }
    if (good == w.size()) return good;
    std::size_t bad = std::min(w.size(), good + step);
    while (bad - good > 1) {
      std::size_t mid = good + (bad - good) / 2;
      (width(w.substr(0, mid)) <= room ? good : bad) = mid;
    }
    return good;
  }

  void word(std::string_view w) {
    while (!w.empty()) {
      std::string blanks(pendingBlanks_, ' ');
      int lead = blanks.empty() ? 0 : width(blanks);
      std::size_t n = fitting(w, right_ - x_ - lead);
      if (n == w.size()) {
        place(blanks, w, lead + width(w));
        return;
      }
      if (!lineEmpty() && (n == 0 || fitting(w, right_ - restX_) == w.size())) {
        newLine();  // the word starts the next line
        continue;
      }
      // a word longer than a whole line: as many characters as fit, at least one
      n = std::max<std::size_t>(n, 1);
      place(blanks, w.substr(0, n), lead + width(w.substr(0, n)));
      w.remove_prefix(n);
      if (!w.empty()) newLine();
    }
  }

  void place(const std::string& blanks, std::string_view w, int advance) {
    if (!run_.text.empty()) {
      run_.text += blanks;
    } else if (lineEmpty() && !wrapped_) {
      // leading blanks of a hard line keep their place as text
      run_.x = x_;
      run_.text = blanks;
    } else {
      run_.x = x_ + (blanks.empty() ? 0 : width(blanks));
    }
    run_.text += w;
    x_ += advance;
    pendingBlanks_ = 0;
  }

  const PageStyle& style_;
  const TextMeasure& measure_;
  int restX_, right_;
  int x_ = 0;
  std::size_t pendingBlanks_ = 0;
  bool wrapped_ = false;
  TextRun run_;
  std::vector<TextRun> line_;
  std::vector<std::vector<TextRun>> done_;
};

// The lines of a paragraph's text; `afterReturn` when the line follows a CR (CR LF): such a
// line starts afresh at the first-line indent, as a header field does; after a lone LF the text
// goes on at the paragraph's indent.
struct HardLine {
  std::string_view text;
  bool afterReturn = true;
};
std::vector<HardLine> hardLines(std::string_view text) {
  std::vector<HardLine> out;
  std::size_t start = 0;
  bool afterReturn = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out.push_back({text.substr(start, i - start), afterReturn});
      afterReturn = text[i] == '\r';
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  out.push_back({text.substr(start), afterReturn});
  return out;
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

std::string PlacedLine::text() const {
  std::string t;
  for (const auto& r : runs) {
    if (!t.empty()) t += ' ';
    t += r.text;
  }
  return t;
}

std::vector<Page> layoutPages(const PageDocument& doc, const PageStyle& style, const TextMeasure& measure) {
  const PageGeometry& g = style.page;
  int lineHeight = std::max(1, measure.lineHeight(style.font));
  int advance = std::max(1, lineHeight * boundedLineSpace(style.lineSpace) / 100);
  int left = g.left, right = std::max(g.left + 1, g.width - g.right);
  int bottom = g.height - g.bottom;

  std::vector<Page> pages(1);
  int y = g.top;
  bool pageEmpty = true;
  auto place = [&](std::vector<TextRun> runs, bool rule) {
    if (!pageEmpty && y + lineHeight > bottom) {
      pages.push_back(Page{static_cast<int>(pages.size()) + 1, {}, {}, {}});
      y = g.top;
      pageEmpty = true;
    }
    pages.back().lines.push_back(PlacedLine{y, std::move(runs), rule});
    y += advance;
    pageEmpty = false;
  };

  for (const auto& para : doc.paragraphs) {
    if (para.rule) {
      place({}, true);
      continue;
    }
    int restX = std::clamp(left + para.leftIndent, left, right - 1);
    int firstX = std::clamp(restX + para.firstLineIndent, left, right - 1);
    for (auto hard : hardLines(para.text)) {
      LineBreaker breaker(style, measure, hard.afterReturn ? firstX : restX, restX, right);
      for (auto& runs : breaker.lines(hard.text)) place(std::move(runs), false);
    }
  }

  int headlineY = std::max(0, g.top / 2 - lineHeight / 2);
  int footerY = std::max(0, g.height - g.bottom / 2 - lineHeight / 2);
  for (auto& page : pages) {
    if (!doc.headline.empty()) page.headline = PlacedLine{headlineY, {TextRun{left, fieldLineText(doc.headline, page.number)}}};
    if (!doc.footer.empty()) page.footer = PlacedLine{footerY, {TextRun{left, fieldLineText(doc.footer, page.number)}}};
  }
  return pages;
}

}  // namespace ql::print
