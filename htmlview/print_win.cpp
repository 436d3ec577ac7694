/*
 * Lays out and prints a parsed document page by page on a printer DC. The mapping mode makes one
 * logical unit one document pixel, margins in millimetres become document pixels measured from the
 * printable area's corner, and the layout is made at the width between the margins with fonts
 * measured on the printer. pageStarts gives each page's first document y; each requested page is
 * clipped to its slice and painted shifted up by that start. A PageTarget brackets each page, and
 * printHtmlToPrinter wraps the job in StartDoc and EndDoc or AbortDoc.
 */
#include "htmlview/print_win.h"

#include <algorithm>
#include <string>

#include "htmlview/engine/layout.h"
#include "htmlview/engine/paging.h"
#include "htmlview/engine/parser.h"
#include "htmlview/painter_win.h"
#include "htmlview/text_measure_win.h"

namespace ql::html {
namespace {

class DevicePages final : public PageTarget {
 public:
  explicit DevicePages(HDC dc) : dc_(dc) {}
  // StartPage and EndPage report success with a value above zero.
  bool beginPage(int) override { return StartPage(dc_) > 0; }
  bool endPage(int) override { return EndPage(dc_) > 0; }

 private:
  HDC dc_;
};

// The document's pixels (1/96 inch) as logical units of the device, so that the layout and
// the fonts have the sizes they have on screen.
void useDocumentPixels(HDC dc, const PaperGeometry& paper) {
  // With window extent 96 and viewport extent the device's dpi, 96 logical units span one inch: at
  // 600 dpi a unit is 6.25 device pixels.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 96, 96, nullptr);
  SetViewportExtEx(dc, paper.dpiX, paper.dpiY, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
}

}  // namespace

PaperGeometry paperOf(HDC printer) {
  PaperGeometry g;
  g.paperWidth = GetDeviceCaps(printer, PHYSICALWIDTH);
  g.paperHeight = GetDeviceCaps(printer, PHYSICALHEIGHT);
  g.printableX = GetDeviceCaps(printer, PHYSICALOFFSETX);
  g.printableY = GetDeviceCaps(printer, PHYSICALOFFSETY);
  // Kept at least 1 because the margin arithmetic divides by it.
  g.dpiX = std::max(1, GetDeviceCaps(printer, LOGPIXELSX));
  g.dpiY = std::max(1, GetDeviceCaps(printer, LOGPIXELSY));
  if (g.paperWidth <= 0 || g.paperHeight <= 0) {
    // not a printer: its whole surface
    g.paperWidth = GetDeviceCaps(printer, HORZRES);
    g.paperHeight = GetDeviceCaps(printer, VERTRES);
    g.printableX = g.printableY = 0;
  }
  return g;
}

PrintResult printDocument(HDC dc, Document& document, const PaperGeometry& paper, const PrintRequest& request,
                          PageTarget* target) {
  PrintResult result;
  DevicePages devicePages(dc);
  if (!target) target = &devicePages;
  // the area within the margins, in document pixels from the printable area's corner
  auto px = [](int mm, int devicePixels, int dpi) {
    // mm*960/254 is millimetres in 1/96 inch, rounded by adding 127, less the printable offset
    // since drawing starts at that corner: 20 mm with an offset of 100 at 600 dpi gives
    // (19200+127)/254 = 76, minus 16, so 60.
    return static_cast<int>((static_cast<long long>(mm) * 96 * 10 + 127) / 254) - devicePixels * 96 / dpi;
  };
  // A margin inside the unprintable edge clamps to 0.
  int left = std::max(0, px(request.margins.left, paper.printableX, paper.dpiX));
  int top = std::max(0, px(request.margins.top, paper.printableY, paper.dpiY));
  // Paper width less the printable offset less the right margin: 4960 pixels at 600 dpi, offset
  // 100, 15 mm gives 793 - 16 - 57 = 720, so with left 60 the width is 660.
  int right = paper.paperWidth * 96 / paper.dpiX - paper.printableX * 96 / paper.dpiX -
              static_cast<int>((static_cast<long long>(request.margins.right) * 960 + 127) / 254);
  int bottom = paper.paperHeight * 96 / paper.dpiY - paper.printableY * 96 / paper.dpiY -
               static_cast<int>((static_cast<long long>(request.margins.bottom) * 960 + 127) / 254);
  int width = right - left, height = bottom - top;
  // Under 40 document pixels either way prints nothing and leaves ok false.
  if (width < 40 || height < 40) return result;

  int saved = SaveDC(dc);
  useDocumentPixels(dc, paper);
  resolveStyles(document, request.defaults);
  GdiTextMeasure fonts(dc);
  LayoutOptions options;
  options.viewportWidth = width;
  options.defaults = request.defaults;
  options.images = request.pictures;
  Layout layout = layoutDocument(document, fonts, options);
  std::vector<int> starts = pageStarts(layout, height);
  result.pages = static_cast<int>(starts.size());
  int first = std::max(1, request.firstPage);
  // A lastPage of 0 or less means through the last page, and one past the end is cut to the page
  // count; when first exceeds last no page is printed yet ok stays true.
  int last = request.lastPage > 0 ? std::min(request.lastPage, result.pages) : result.pages;
  result.ok = true;
  for (int page = first; page <= last; ++page) {
    int start = starts[page - 1];
    // The last page runs to the layout's height, at least one pixel past its start so its clip is
    // never empty.
    int end = page < result.pages ? starts[page] : std::max(layout.height, start + 1);
    if (!target->beginPage(page)) {
      result.ok = false;
      break;
    }
    // a device may reset its state at each page
    useDocumentPixels(dc, paper);
    // Saved after the mapping, so RestoreDC drops this page's clip and keeps the mapping.
    int pageSaved = SaveDC(dc);
    RECT clip{left, top, right, top + (end - start)};
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    // White needs no fill, being the paper's own colour.
    if (layout.background != 0xFFFFFF) {
      HBRUSH canvas = CreateSolidBrush(colourRef(layout.background));
      FillRect(dc, &clip, canvas);
      DeleteObject(canvas);
    }
    // Shifting by top - start puts document y = start at the top margin.
    paintLayout(dc, layout, left, top - start, clip, fonts, request.pictures);
    RestoreDC(dc, pageSaved);
    ++result.printed;
    if (!target->endPage(page)) {
      result.ok = false;
      break;
    }
  }
  // Gives back the mapping mode and clip the caller had.
  RestoreDC(dc, saved);
  return result;
}

PrintResult printHtmlToPrinter(HDC printer, std::string_view htmlBytes, std::string_view charset, const char* title,
                               const PrintRequest& request) {
  Document document = parseHtmlBytes(htmlBytes, charset);
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = title;
  // A failed StartDoc returns a default result: no pages, ok false.
  if (StartDocA(printer, &info) <= 0) return {};
  PrintResult result = printDocument(printer, document, paperOf(printer), request);
  // Anything short of a full run aborts the job, including an area within the margins too small to
  // print in.
  if (result.ok) EndDoc(printer);
  else AbortDoc(printer);
  return result;
}

}  // namespace ql::html
