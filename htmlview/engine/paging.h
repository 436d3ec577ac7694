#pragma once
// Pages of a laid-out document: where each printed page begins, so that no line of text and
// no picture that fits on a page is cut at a page's lower edge.
#include <vector>

#include "htmlview/engine/layout.h"

namespace ql::html {

// The document y at which each page begins (the first is 0), for pages `pageHeight` high.
// A page ends above the first line or picture that would cross its lower edge, unless that
// line or picture begins the page (taller than a page: it is cut).
std::vector<int> pageStarts(const Layout& layout, int pageHeight);

}  // namespace ql::html
