#pragma once
// Text measured with GDI fonts for the page layout. Fonts are measured at 1440 device units per
// inch, so one unit is one twip and the layout is the same for every printer and for the
// preview; the painter spaces each character by these widths, so a line drawn on a coarse
// device ends where the layout says.
#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "print/page_layout.h"

namespace ql::print {

// Mail text is code page 1252; GDI is called with UTF-16.
std::wstring ansiToWide(std::string_view text);

// The profile's font for a device of `pixelsPerInch` (vertical): face, point size, weight,
// slant, underline, strike-through. The caller deletes it.
HFONT createDeviceFont(const FontSpec& font, int pixelsPerInch);

class GdiTextMeasure final : public TextMeasure {
 public:
  GdiTextMeasure();
  ~GdiTextMeasure() override;
  GdiTextMeasure(const GdiTextMeasure&) = delete;
  GdiTextMeasure& operator=(const GdiTextMeasure&) = delete;

  int lineHeight(const FontSpec& font) const override;
  int textWidth(std::string_view text, const FontSpec& font) const override;
  // The text's distance from its start to the far edge of each UTF-16 unit, in twips.
  std::vector<int> edges(const std::wstring& text, const FontSpec& font) const;
  // Ascent of the font in twips (the baseline below a line's top).
  int ascent(const FontSpec& font) const override;

 private:
  using Key = std::tuple<std::string, int, bool, bool, bool, bool>;
  HFONT select(const FontSpec& font) const;
  HDC dc_;
  mutable HGDIOBJ original_ = nullptr;
  mutable std::map<Key, HFONT> fonts_;
  mutable std::map<Key, TEXTMETRICW> metrics_;
};

}  // namespace ql::print
