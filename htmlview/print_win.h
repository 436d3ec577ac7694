#pragma once
// Printing an HTML part page by page: laid out for the width between the margins in the
// fonts of the printer, cut into pages above lines that would be split, and painted into the
// area within the margins.
#include <windows.h>

#include <string_view>

#include "htmlview/engine/dom.h"
#include "htmlview/engine/style.h"
#include "htmlview/pictures_win.h"

namespace ql::html {

// Millimetres from the paper's edges.
struct PageMargins {
  int left = 20, top = 15, right = 15, bottom = 15;
};

// The paper and the part of it the device can print on, in device pixels.
struct PaperGeometry {
  int paperWidth = 0, paperHeight = 0;
  int printableX = 0, printableY = 0;  // offset of the printable area within the paper
  int dpiX = 96, dpiY = 96;
};

// The geometry a printer DC reports.
PaperGeometry paperOf(HDC printer);

// Receives each printed page: begins and ends it on the device (a printer's StartPage and
// EndPage by default). False from either stops the print.
class PageTarget {
 public:
  virtual ~PageTarget() = default;
  virtual bool beginPage(int number) = 0;  // 1-based
  virtual bool endPage(int number) = 0;
};

struct PrintRequest {
  PageMargins margins;
  int firstPage = 1;
  int lastPage = 0;  // 0: to the last page
  StyleDefaults defaults;
  PictureSet* pictures = nullptr;
};

struct PrintResult {
  int pages = 0;    // pages of the whole document
  int printed = 0;  // pages sent to the target
  bool ok = false;
};

// Prints a parsed document (styles are resolved here) onto `dc`, whose device pixels
// `paper` describes. `target` null: StartPage/EndPage on `dc` (the caller runs StartDoc and
// EndDoc).
PrintResult printDocument(HDC dc, Document& document, const PaperGeometry& paper, const PrintRequest& request,
                          PageTarget* target = nullptr);

// The whole job on a printer DC: StartDoc with `title`, the pages, EndDoc.
PrintResult printHtmlToPrinter(HDC printer, std::string_view htmlBytes, std::string_view charset,
                               const char* title, const PrintRequest& request);

}  // namespace ql::html
