#pragma once
// Layout of a styled document into positioned pieces: backgrounds, borders, text runs, list
// markers, pictures and rules, in painting order, plus the boxes of the elements and the links.
// Text is measured through an interface, so the same layout serves the screen, the printer and
// the tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlview/engine/dom.h"

namespace ql::html {

struct FontSpec {
  std::string family;
  int size = 16;  // pixels (em height)
  bool bold = false, italic = false, underline = false, strike = false;
  bool operator==(const FontSpec&) const = default;
};

struct FontMetrics {
  int ascent = 12;
  int descent = 4;
};

class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // Width in pixels of UTF-8 text in the font.
  virtual int width(const FontSpec& font, std::string_view text) = 0;
  virtual FontMetrics metrics(const FontSpec& font) = 0;
};

struct Size {
  int width = 0;
  int height = 0;
};

// The pictures the caller has: the parts of the mail named by "cid:" sources. Nothing else is
// asked for, and nothing is ever fetched: other pictures are empty boxes.
class ImageSizes {
 public:
  virtual ~ImageSizes() = default;
  // Pixel size of the picture at `src` (a "cid:" source, trimmed), none when the caller has no
  // such picture.
  virtual std::optional<Size> sizeOf(std::string_view src) = 0;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool operator==(const Rect&) const = default;
};

struct Piece {
  enum class Kind { Background, Border, Text, Marker, Image, Rule };
  Kind kind = Kind::Text;
  Rect rect;                  // Border: the outer edge; Text: the run's box on its line
  std::uint32_t color = 0;    // text, background or border colour
  Edges borderWidths;         // Border
  int baseline = 0;           // Text, Marker: y of the baseline
  FontSpec font;              // Text, Marker
  std::string text;           // Text, Marker (UTF-8); Image: its alternative text
  std::string source;         // Image: the src attribute
  bool available = false;     // Image: the caller has the picture (else an empty box)
  int link = -1;              // index into Layout::links
  const Node* node = nullptr; // the element (Text: its text node)
};

struct ElementBox {
  const Node* node = nullptr;
  Rect border;  // the border box
};

struct Link {
  std::string href;
  std::string text;
};

struct Layout {
  int width = 0;   // of the whole content, at least the viewport width
  int height = 0;
  std::uint32_t background = 0xFFFFFF;  // the canvas colour (the body's background)
  std::vector<Piece> pieces;
  std::vector<ElementBox> boxes;  // every block-level element, table, cell and picture
  std::vector<Link> links;

  // the first box of an element with this tag (n-th with `index`), null when there is none
  const ElementBox* box(std::string_view tag, std::size_t index = 0) const;
};

struct LayoutOptions {
  int viewportWidth = 800;
  StyleDefaults defaults;
  ImageSizes* images = nullptr;
};

// True for a picture source the caller may be asked about: "cid:" in any case, blanks around
// it ignored.
bool isMailPartSource(std::string_view src);

// The marker of a list item ("•", "3.", "c.", "iv.").
std::string listMarkerText(ListStyle style, int number);

// The number of a list item: its value attribute, or one more than the item before it in the
// same list, starting at the list's start attribute. `counters` carries the lists' counts; the
// items of a document must be numbered in document order.
int listItemNumber(const Node& item, std::unordered_map<const Node*, int>& counters);

// Lays out a document whose styles are resolved (resolveStyles).
Layout layoutDocument(const Document& document, TextMeasure& measure, const LayoutOptions& options);

}  // namespace ql::html
