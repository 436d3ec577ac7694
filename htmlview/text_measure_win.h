#pragma once
// GDI fonts for the HTML engine: text measured in the fonts it is painted with, on the device
// it is painted on (the screen, or a printer whose logical units are set to 1/96 inch).
#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "htmlview/engine/layout.h"

namespace ql::html {

// UTF-8 <-> UTF-16 for the wide GDI and clipboard calls (malformed input becomes U+FFFD).
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

class GdiTextMeasure final : public TextMeasure {
 public:
  // Measures on `dc`; without one, on a memory DC compatible with the screen.
  explicit GdiTextMeasure(HDC dc = nullptr);
  ~GdiTextMeasure() override;
  GdiTextMeasure(const GdiTextMeasure&) = delete;
  GdiTextMeasure& operator=(const GdiTextMeasure&) = delete;

  int width(const FontSpec& font, std::string_view text) override;
  FontMetrics metrics(const FontSpec& font) override;

  // The font for `font`, kept until this object goes; face, em size, weight, slant, underline
  // and strike-through as asked.
  HFONT font(const FontSpec& font);
  // How many UTF-16 units of `text` fit into `pixels`, rounded to the nearest character edge.
  int unitsWithin(const FontSpec& font, const std::wstring& text, int pixels);
  // Width of the first `units` UTF-16 units of `text`.
  int prefixWidth(const FontSpec& font, const std::wstring& text, int units);

 private:
  struct FontChoice {
    std::wstring face;
    BYTE pitchAndFamily;
  };
  bool installed(const std::wstring& face);
  FontChoice chooseFace(const std::string& family);

  using Key = std::tuple<std::string, int, bool, bool, bool, bool>;
  HDC dc_;
  bool ownDc_ = false;
  std::map<Key, HFONT> fonts_;
  std::map<Key, FontMetrics> metrics_;
  std::map<std::wstring, bool> installed_;
  std::map<std::string, FontChoice> choices_;
};

}  // namespace ql::html
