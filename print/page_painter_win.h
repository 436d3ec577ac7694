#pragma once
// Draws one laid-out page on a device context: headline, body lines, rules and footer where the
// layout placed them, in the profile's font and colour. Positions are twips from the page's top
// left corner, mapped to device units through a DeviceMapping, so the same drawing serves a
// printer's DC and an enhanced metafile recorded for the preview.
#include <windows.h>

#include "print/page_layout.h"
#include "print/text_measure_win.h"

namespace ql::print {

struct DeviceMapping {
  int dpiX = 1440, dpiY = 1440;  // device units per inch
  int originX = 0, originY = 0;  // device position of the page's top left corner
  int x(int twips) const { return MulDiv(twips, dpiX, 1440) + originX; }
  int y(int twips) const { return MulDiv(twips, dpiY, 1440) + originY; }
};

// A printer's DC: its resolution, and the page corner left of and above the printable area.
DeviceMapping printerMapping(HDC printerDc);
// The printer's paper in twips (orientation as set on the DC), without margins.
PageGeometry printerPaper(HDC printerDc);

class PagePainter {
 public:
  // `style` is the one the pages were laid out with; `measure` the one they were measured with.
  PagePainter(const PageStyle& style, const GdiTextMeasure& measure);
  // Draws `page`; the DC's font, colours, alignment and background mode are restored afterwards.
  void paint(HDC dc, const Page& page, const DeviceMapping& mapping) const;

 private:
  class DeviceFonts;
  void drawLine(HDC dc, const PlacedLine& line, const DeviceMapping& m, DeviceFonts& fonts) const;
  const PageStyle& style_;
  const GdiTextMeasure& measure_;
  int lineHeight_, ascent_;
};

}  // namespace ql::print
