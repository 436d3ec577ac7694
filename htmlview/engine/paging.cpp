#include "htmlview/engine/paging.h"

#include <algorithm>

namespace ql::html {

std::vector<int> pageStarts(const Layout& layout, int pageHeight) {
  std::vector<int> starts{0};
  if (pageHeight <= 0) return starts;
  // the vertical extents that must not be cut, sorted by their tops; those taller than a page
  // are cut anyway
  std::vector<Rect> solid;
  for (const Piece& p : layout.pieces) {
    if (p.kind == Piece::Kind::Text || p.kind == Piece::Kind::Marker || p.kind == Piece::Kind::Image)
      if (p.rect.height > 0 && p.rect.height <= pageHeight) solid.push_back(p.rect);
  }
  std::sort(solid.begin(), solid.end(), [](const Rect& a, const Rect& b) { return a.y < b.y; });
  int start = 0;
  while (start + pageHeight < layout.height) {
    int end = start + pageHeight;
    // pulling the end up above one piece may make an earlier one cross it: repeat until none does
    for (bool moved = true; moved;) {
      moved = false;
      for (const Rect& r : solid) {
        if (r.y >= end) break;
        if (r.y > start && r.bottom() > end) {
          end = r.y;
          moved = true;
        }
      }
    }
    starts.push_back(end);
    start = end;
  }
  return starts;
}

}  // namespace ql::html
