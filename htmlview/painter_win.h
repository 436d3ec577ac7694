#pragma once
// Painting a laid-out document with GDI, and what the viewer needs of its pieces: the text
// position under a point, the link under a point, and the text of a selection.
#include <windows.h>

#include <string>

#include "htmlview/engine/layout.h"
#include "htmlview/pictures_win.h"
#include "htmlview/text_measure_win.h"

namespace ql::html {

// A place in the text: before UTF-16 unit `offset` of the text piece `piece` (an index into
// Layout::pieces).
struct TextPosition {
  int piece = -1;
  int offset = 0;
  bool valid() const { return piece >= 0; }
  bool operator==(const TextPosition&) const = default;
  bool operator<(const TextPosition& o) const { return piece != o.piece ? piece < o.piece : offset < o.offset; }
};

// The selected text between two positions, in either order; empty when they are equal.
struct Selection {
  TextPosition anchor, focus;
  bool empty() const { return !anchor.valid() || !focus.valid() || anchor == focus; }
  TextPosition from() const { return focus < anchor ? focus : anchor; }
  TextPosition to() const { return focus < anchor ? anchor : focus; }
};

struct PaintColours {
  COLORREF selectionBack = RGB(51, 153, 255);
  COLORREF selectionText = RGB(255, 255, 255);
};

// Paints the pieces meeting `clip` (device coordinates of `dc`), a document point (x, y)
// landing at (x + dx, y + dy). The caller fills the background.
void paintLayout(HDC dc, const Layout& layout, int dx, int dy, const RECT& clip, GdiTextMeasure& fonts,
                 PictureSet* pictures, const Selection* selection = nullptr, const PaintColours& colours = {});

// 0xRRGGBB as GDI takes it.
inline COLORREF colourRef(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The text position nearest to a document point: on the line under it, else the line nearest
// above or below. Invalid when the document has no text.
TextPosition textPositionAt(const Layout& layout, GdiTextMeasure& fonts, int x, int y);

// The link under a document point (its index into Layout::links), -1 when there is none.
int linkAt(const Layout& layout, int x, int y);

// The selected text: runs of a line joined, lines ended by "\n", table cells of a row
// separated by tabs.
std::string selectedText(const Layout& layout, const Selection& selection);

// The first and last text positions of the document (for selecting all).
TextPosition firstTextPosition(const Layout& layout);
TextPosition lastTextPosition(const Layout& layout);

}  // namespace ql::html
