#pragma once
// Computed styles: what the layout needs of each element, resolved from the defaults of its
// tag, its presentational attributes, the <style> sheets and its style attribute.
#include <cstdint>
#include <string>

namespace ql::html {

struct Document;

enum class Display { Inline, Block, ListItem, Table, TableRow, TableCell, TableSection, None };
enum class TextAlign { Left, Center, Right, Justify };
enum class VerticalAlign { Top, Middle, Bottom, Baseline };
enum class WhiteSpace { Normal, Pre, NoWrap, PreWrap };
enum class ListStyle { Disc, Circle, Square, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman, None };

struct Length {
  enum class Unit { Auto, Px, Percent };
  Unit unit = Unit::Auto;
  double value = 0;
  bool isAuto() const { return unit == Unit::Auto; }
  // pixels of this length within `base` pixels; `fallback` when auto
  int resolve(int base, int fallback) const;
};

struct Edges {
  int top = 0, right = 0, bottom = 0, left = 0;
};

constexpr std::uint32_t kNoColour = 0xFF000000;

struct Style {
  Display display = Display::Inline;
  std::uint32_t color = 0x000000;
  std::uint32_t background = kNoColour;
  std::string fontFamily;
  int fontSize = 16;  // pixels
  bool bold = false, italic = false, underline = false, strike = false;
  TextAlign textAlign = TextAlign::Left;
  VerticalAlign verticalAlign = VerticalAlign::Baseline;
  WhiteSpace whiteSpace = WhiteSpace::Normal;
  ListStyle listStyle = ListStyle::Disc;
  Length width, height, maxWidth;
  Edges margin, padding, border;
  bool marginLeftAuto = false, marginRightAuto = false;
  std::uint32_t borderColor = 0x808080;
  // tables: spacing between cells, and the border each cell gets from the table's border attribute
  int cellSpacing = 2;
  int cellPadding = -1;  // from cellpadding; -1 when the table has none
  bool cellBorders = false;
};

struct StyleDefaults {
  std::string fontFamily = "Times New Roman";
  std::string monospaceFamily = "Courier New";
  int fontSize = 16;
  std::uint32_t color = 0x000000;
  std::uint32_t background = 0xFFFFFF;
  std::uint32_t linkColor = 0x0000EE;
};

// Computes `style` of every node of the document (text nodes take their parent's).
void resolveStyles(Document& document, const StyleDefaults& defaults = {});

}  // namespace ql::html
