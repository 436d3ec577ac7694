#pragma once
// Pages of a print document, laid out in twips against a text-measuring interface: the headline
// in the top margin, the body lines between the margins (a line is never cut by a page break),
// the footer with its page number in the bottom margin. Printer and preview draw the same pages.
#include <string>
#include <string_view>
#include <vector>

#include "print/page_fields.h"
#include "print/print_profile.h"

namespace ql::print {

inline constexpr int kTwipsPerCm = 567;
int cmToTwips(float cm);

class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // Height of one line of `font`, in twips.
  virtual int lineHeight(const FontSpec& font) const = 0;
  // Width of `text` (no TAB, no line break) in `font`, in twips.
  virtual int textWidth(std::string_view text, const FontSpec& font) const = 0;
  // Distance from a line's top to the baseline of `font`, in twips.
  virtual int ascent(const FontSpec& font) const { return lineHeight(font) * 4 / 5; }
};

// How a run of text differs from the body font: styles are added to the body font's, a size or
// face of its own replaces the body font's, and the offset raises (negative) or lowers the run.
struct RunStyle {
  bool bold = false, italic = false, underline = false, strikethrough = false;
  double size = 0;   // points; 0: the body font's
  int offset = 0;    // twips, positive downwards
  std::string face = {};  // empty: the body font's
  bool operator==(const RunStyle&) const = default;
};
FontSpec fontOf(const FontSpec& body, const RunStyle& style);

// A run's offset is kept within one body line either way, so no run leaves its line's
// neighbourhood whatever a mail nests.
int boundedOffset(int offset, int bodyLineHeight);

struct StyledText {
  std::string text;
  RunStyle style;
};

struct PageGeometry {
  int width = 11906, height = 16838;  // A4
  int top = 0, bottom = 0, left = 0, right = 0;
};
// The page with the profile's margins.
PageGeometry pageWithMargins(PageGeometry paper, const PrintProfile& p);

// One paragraph: CR LF (or a lone LF) inside it breaks the line; TAB moves to the next tab stop.
struct Paragraph {
  std::string text;
  int leftIndent = 0;       // twips from the left margin, for every line
  int firstLineIndent = 0;  // added to leftIndent on the first line (negative: hanging)
  bool rule = false;        // a line across the text area instead of text
  // Text in runs of their own style; when there are any they stand for `text`.
  std::vector<StyledText> styled = {};
  int align = 0;  // 0 left, 1 centred, 2 right: each line moved into the room left over
};

struct PageDocument {
  FieldLine headline, footer;  // empty: none
  std::vector<Paragraph> paragraphs;
};

struct PageStyle {
  PageGeometry page;
  FontSpec font;
  int lineSpace = 100;   // percent
  int tabStop = 720;     // twips between tab stops
};

struct TextRun {
  int x = 0;  // twips from the page's left edge
  std::string text;
  RunStyle style = {};
  bool joined = false;  // goes on from the run before it (a change of style, not a TAB)
  bool operator==(const TextRun&) const = default;
};
struct PlacedLine {
  int y = 0;  // top of the line, twips from the page's top edge
  std::vector<TextRun> runs;
  bool rule = false;  // a line across the text area, at half the line's height
  int height = 0;     // the tallest run's extent, offsets included; 0: the body font's line
  int ascent = 0;     // the baseline below `y`; 0: the body font's ascent
  // The runs for reading a page back: joined runs follow on directly, others after a blank.
  std::string text() const;
};
struct Page {
  int number = 1;
  std::vector<PlacedLine> lines;
  PlacedLine headline, footer;  // without runs when there is none
};

// Line spacing as the profile holds it, kept to 50..200 percent.
int boundedLineSpace(int percent);

std::vector<Page> layoutPages(const PageDocument& doc, const PageStyle& style, const TextMeasure& measure);

}  // namespace ql::print
