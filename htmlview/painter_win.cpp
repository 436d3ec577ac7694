/*
 * Draws a laid-out document with GDI and answers the viewer's queries about the same pieces.
 * paintLayout walks Layout::pieces in order, so later pieces paint over earlier ones, and shifts
 * each piece by (dx, dy) into device space. textPositionAt, linkAt and selectedText all refer to a
 * piece by its index in that vector. Text offsets count UTF-16 units of the piece's converted
 * text, matching what prefixWidth and unitsWithin measure.
 */
#include "htmlview/painter_win.h"

#include <algorithm>
#include <climits>

namespace ql::html {
namespace {

// Empty or inverted rectangles are skipped, so a border side of width 0 draws nothing.
void fill(HDC dc, const RECT& r, COLORREF colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Converts a document Rect to a device RECT whose right and bottom edges are exclusive.
RECT moved(const Rect& r, int dx, int dy) { return {r.x + dx, r.y + dy, r.right() + dx, r.bottom() + dy}; }

// The comparisons are strict, so rectangles that only share an edge do not meet.
bool meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The caller has set baseline alignment, so baseline is the text's y. The previous font is
// selected back when drawing ends.
void drawText(HDC dc, GdiTextMeasure& fonts, const Piece& p, const std::wstring& text, int x, int baseline, COLORREF colour) {
  HGDIOBJ old = SelectObject(dc, fonts.font(p.font));
  SetTextColor(dc, colour);
  ExtTextOutW(dc, x, baseline, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  SelectObject(dc, old);
}

// The selected units [begin, end) of text piece `index`; begin == end when none.
std::pair<int, int> selectedUnits(const Selection& s, int index, int length) {
  // Example: for a selection from {2,5} to {4,3}, piece 2 gives [5, length], piece 3 gives [0,
  // length], piece 4 gives [0, 3] and every other piece gives [0, 0]. Offsets past the text are
  // clamped to its length.
  if (s.empty()) return {0, 0};
  TextPosition from = s.from(), to = s.to();
  if (index < from.piece || index > to.piece) return {0, 0};
  int begin = index == from.piece ? std::clamp(from.offset, 0, length) : 0;
  int end = index == to.piece ? std::clamp(to.offset, 0, length) : length;
  return {begin, std::max(begin, end)};
}

// The table cell a node lies in, null outside tables.
const Node* cellOf(const Node* n) {
  // Walks up through the parent links, so a piece in a nested table reports its innermost cell.
  for (; n; n = n->parent)
    if (n->is("td") || n->is("th")) return n;
  return nullptr;
}

bool isText(const Piece& p) { return p.kind == Piece::Kind::Text; }

}  // namespace

void paintLayout(HDC dc, const Layout& layout, int dx, int dy, const RECT& clip, GdiTextMeasure& fonts,
                 PictureSet* pictures, const Selection* selection, const PaintColours& colours) {
  // A transparent background lets text draw over the Background pieces already painted, and
  // baseline alignment lets drawText take p.baseline directly. Both settings are restored at the
  // end.
  int oldBk = SetBkMode(dc, TRANSPARENT);
  UINT oldAlign = SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  for (std::size_t i = 0; i < layout.pieces.size(); ++i) {
    const Piece& p = layout.pieces[i];
    RECT r = moved(p.rect, dx, dy);
    if (!meets(r, clip)) continue;
    switch (p.kind) {
      case Piece::Kind::Background:
        fill(dc, r, colourRef(p.color));
        break;
      case Piece::Kind::Rule:
        fill(dc, r, colourRef(p.color));
        break;
      // Each side is filled as a strip of its own width inside the border box, so each corner is
      // covered by two sides.
      case Piece::Kind::Border: {
        COLORREF c = colourRef(p.color);
        const Edges& w = p.borderWidths;
        fill(dc, {r.left, r.top, r.right, r.top + w.top}, c);
        fill(dc, {r.left, r.bottom - w.bottom, r.right, r.bottom}, c);
        fill(dc, {r.left, r.top, r.left + w.left, r.bottom}, c);
        fill(dc, {r.right - w.right, r.top, r.right, r.bottom}, c);
        break;
      }
      case Piece::Kind::Marker:
        drawText(dc, fonts, p, toWide(p.text), r.left, p.baseline + dy, colourRef(p.color));
        break;
      // Selected text is drawn twice. It is drawn normally first; then the band between the two
      // prefix widths is filled with the selection colour and the text is drawn again, clipped to
      // the band. A glyph cut by the band's edge changes colour only inside the band.
      case Piece::Kind::Text: {
        std::wstring text = toWide(p.text);
        auto [begin, end] = selection ? selectedUnits(*selection, static_cast<int>(i), static_cast<int>(text.size()))
                                      : std::pair<int, int>{0, 0};
        drawText(dc, fonts, p, text, r.left, p.baseline + dy, colourRef(p.color));
        if (begin < end) {
          RECT band{r.left + fonts.prefixWidth(p.font, text, begin), r.top,
                    r.left + fonts.prefixWidth(p.font, text, end), r.bottom};
          fill(dc, band, colours.selectionBack);
          int saved = SaveDC(dc);
          IntersectClipRect(dc, band.left, band.top, band.right, band.bottom);
          drawText(dc, fonts, p, text, r.left, p.baseline + dy, colours.selectionText);
          RestoreDC(dc, saved);
        }
        break;
      }
      case Piece::Kind::Image: {
        // A picture is drawn only when the layout marked it available and the set has it.
        // Otherwise, a box larger than 2 px each way gets a frame, with the alternative text
        // clipped inside it.
        const Picture* picture = p.available && pictures ? pictures->find(p.source) : nullptr;
        if (picture) {
          drawPicture(dc, *picture, pictures->bitmap(p.source), r);
        } else if (r.right - r.left > 2 && r.bottom - r.top > 2) {
          // an empty box, as for every picture from outside the mail: a thin frame and the
          // alternative text
          COLORREF frame = RGB(192, 192, 192);
          fill(dc, {r.left, r.top, r.right, r.top + 1}, frame);
          fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, frame);
          fill(dc, {r.left, r.top, r.left + 1, r.bottom}, frame);
          fill(dc, {r.right - 1, r.top, r.right, r.bottom}, frame);
          if (!p.text.empty()) {
            int saved = SaveDC(dc);
            IntersectClipRect(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
            FontSpec small{"Arial", 12};
            HGDIOBJ old = SelectObject(dc, fonts.font(small));
            SetTextColor(dc, RGB(96, 96, 96));
            // RestoreDC undoes this top alignment together with the clip.
            SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
            std::wstring alt = toWide(p.text);
            ExtTextOutW(dc, r.left + 3, r.top + 2, 0, nullptr, alt.c_str(), static_cast<UINT>(alt.size()), nullptr);
            SelectObject(dc, old);
            RestoreDC(dc, saved);
          }
        }
        break;
      }
    }
  }
  SetTextAlign(dc, oldAlign);
  SetBkMode(dc, oldBk);
}

// Example: a point 3 px above a piece scores 300000, so a piece on the point's own line wins even
// if it is 99999 px away horizontally. Bottom and right edges are exclusive, hence the +1. The
// offset comes from unitsWithin at the point's distance from the piece's left edge.
TextPosition textPositionAt(const Layout& layout, GdiTextMeasure& fonts, int x, int y) {
  // nearest by vertical distance first (0 on the line), then by horizontal distance
  long long best = LLONG_MAX;
  int bestIndex = -1;
  for (std::size_t i = 0; i < layout.pieces.size(); ++i) {
    const Piece& p = layout.pieces[i];
    if (!isText(p)) continue;
    long long dyDist = y < p.rect.y ? p.rect.y - y : (y >= p.rect.bottom() ? y - p.rect.bottom() + 1 : 0);
    long long dxDist = x < p.rect.x ? p.rect.x - x : (x >= p.rect.right() ? x - p.rect.right() + 1 : 0);
    long long d = dyDist * 100000 + dxDist;
    if (d < best) {
      best = d;
      bestIndex = static_cast<int>(i);
    }
  }
  if (bestIndex < 0) return {};
  const Piece& p = layout.pieces[bestIndex];
  std::wstring text = toWide(p.text);
  return {bestIndex, fonts.unitsWithin(p.font, text, x - p.rect.x)};
}

// Scans from the last piece, so the piece painted on top wins. Background pieces never count; only
// the link's other pieces react.
int linkAt(const Layout& layout, int x, int y) {
  for (auto it = layout.pieces.rbegin(); it != layout.pieces.rend(); ++it) {
    const Piece& p = *it;
    if (p.link < 0 || p.kind == Piece::Kind::Background) continue;
    if (x >= p.rect.x && x < p.rect.right() && y >= p.rect.y && y < p.rect.bottom()) return p.link;
  }
  return -1;
}

// A tab joins pieces that lie in different cells sharing one parent. A new baseline, or a step
// back to the left, starts a new line. A gap between pieces on one line gets one space unless
// either side already has one. trimLine drops trailing spaces and no-break spaces before each tab
// or line end.
std::string selectedText(const Layout& layout, const Selection& selection) {
  if (selection.empty()) return {};
  TextPosition from = selection.from(), to = selection.to();
  std::wstring out;
  const Piece* previous = nullptr;
  auto trimLine = [&out] {
    while (!out.empty() && (out.back() == L' ' || out.back() == 0xA0)) out.pop_back();
  };
  for (int i = from.piece; i <= to.piece && i < static_cast<int>(layout.pieces.size()); ++i) {
    const Piece& p = layout.pieces[i];
    if (!isText(p)) continue;
    std::wstring text = toWide(p.text);
    auto [begin, end] = selectedUnits(selection, i, static_cast<int>(text.size()));
    if (previous) {
      const Node* cell = cellOf(p.node);
      const Node* previousCell = cellOf(previous->node);
      if (cell != previousCell && cell && previousCell && cell->parent == previousCell->parent) {
        trimLine();
        out += L'\t';
      } else if (p.baseline != previous->baseline || p.rect.x < previous->rect.x) {
        trimLine();
        out += L'\n';
      } else if (p.rect.x > previous->rect.right() && !out.empty() && out.back() != L' ' &&
                 begin < static_cast<int>(text.size()) && text[begin] != L' ') {
        out += L' ';
      }
    }
    out.append(text, begin, end - begin);
    previous = &p;
  }
  std::string utf8 = toUtf8(out);
  // Each CR becomes LF. A '\r' byte never occurs inside a UTF-8 multibyte sequence, so the bytes
  // can be replaced one by one.
  for (char& c : utf8)
    if (c == '\r') c = '\n';
  return utf8;
}

TextPosition firstTextPosition(const Layout& layout) {
  for (std::size_t i = 0; i < layout.pieces.size(); ++i)
    if (isText(layout.pieces[i])) return {static_cast<int>(i), 0};
  return {};
}

// The end offset counts UTF-16 units, like every TextPosition offset.
TextPosition lastTextPosition(const Layout& layout) {
  for (std::size_t i = layout.pieces.size(); i-- > 0;)
    if (isText(layout.pieces[i])) return {static_cast<int>(i), static_cast<int>(toWide(layout.pieces[i].text).size())};
  return {};
}

}  // namespace ql::html
