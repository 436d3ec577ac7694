#pragma once
// The text of a document in reading order, as a reader copies it from the display: blocks on
// lines of their own, a blank line around paragraphs, headings and lists, list items with their
// markers, table cells separated by tabs and rows by line breaks, pictures left out.
#include <string>

#include "htmlview/engine/dom.h"

namespace ql::html {

// UTF-8 text with "\n" line ends, of a document whose styles are resolved (resolveStyles).
std::string documentText(const Document& document);

}  // namespace ql::html
