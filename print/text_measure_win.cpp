/*
 * Measures text for page layout with Windows GDI on a memory device context. Font heights are
 * computed as if the device had 1440 pixels per inch, so every width and height comes back in
 * twentieths of a point. Fonts are created once per name, tenth-of-a-point size and style, and
 * kept with their metrics. select leaves the chosen font in the context for the measuring call
 * that follows it. A fixed-pitch face that is not installed is replaced by an installed
 * fixed-pitch one, so columns keep their pitch.
 */
#include "print/text_measure_win.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace ql::print {

namespace {

constexpr int kTwipsPerInch = 1440;

// Sizes are kept to a tenth of a point for the font cache.
int tenthsOf(double points) { return static_cast<int>(std::lround(points * 10)); }

// Marks the face as found and returns 0 to stop the enumeration after the first match.
int CALLBACK noteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// Asks GDI through the screen's context whether any font has this face name. The name is cut to
// fit the LOGFONTW field and stays null-terminated because lf starts zeroed.
bool installed(const std::wstring& face) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  std::copy(face.begin(), face.begin() + std::min<std::size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
  HDC dc = GetDC(nullptr);
  bool found = false;
  EnumFontFamiliesExW(dc, &lf, noteFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// Judges fixed pitch only by the lower-cased name containing one of a few fragments.
bool fixedPitchName(std::wstring name) {
  for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
  for (const wchar_t* part : {L"courier", L"mono", L"consol", L"fixed", L"terminal"})
    if (name.find(part) != std::wstring::npos) return true;
  return false;
}

// The face to ask GDI for: the profile's when the system has it, else for a fixed-pitch face
// the first fixed-pitch face there is (a listing printed in another pitch loses its columns).
struct Face {
  std::wstring name;
  BYTE pitchAndFamily;
};
// Each requested name's result is cached for the life of the process, so the font lookups run once
// per name. An empty name means the default face. A name that does not look fixed-pitch is passed
// on even when not installed. A fixed-pitch one that is missing takes the first installed face of
// the list, or keeps its own name if none is installed.
Face faceFor(const std::string& wanted) {
  static std::map<std::string, Face> chosen;
  auto it = chosen.find(wanted);
  if (it != chosen.end()) return it->second;
  std::wstring name = ansiToWide(wanted.empty() ? std::string("Courier New") : wanted);
  Face face{name, DEFAULT_PITCH | FF_DONTCARE};
  if (fixedPitchName(name)) {
    face.pitchAndFamily = FIXED_PITCH | FF_MODERN;
    if (!installed(name)) {
      for (const wchar_t* other : {L"Courier New", L"Courier", L"Liberation Mono", L"DejaVu Sans Mono", L"Nimbus Mono PS"})
        if (installed(other)) {
          face.name = other;
          break;
        }
    }
  }
  return chosen.emplace(wanted, face).first->second;
}

LOGFONTW logFontOf(const FontSpec& font, int pixelsPerInch) {
  LOGFONTW lf{};
  double points = font.size > 0 ? font.size : 9;
  // A negative height asks GDI for the character height rather than the cell height. At 1440 per
  // inch a 9-point font gives -180, and sizes of zero or below fall back to 9 points.
  lf.lfHeight = -static_cast<LONG>(std::lround(points * pixelsPerInch / 72.0));
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.italic ? TRUE : FALSE;
  lf.lfUnderline = font.underline ? TRUE : FALSE;
  lf.lfStrikeOut = font.strikethrough ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  Face chosen = faceFor(font.name);
  lf.lfPitchAndFamily = chosen.pitchAndFamily;
  std::wstring face = chosen.name;
  face.resize(std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return lf;
}

}  // namespace

std::wstring ansiToWide(std::string_view text) {
  if (text.empty()) return {};
  // Converts through code page 1252 rather than the system code page, so the result does not
  // depend on the machine's settings. The first call only measures the needed length.
  int n = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

HFONT createDeviceFont(const FontSpec& font, int pixelsPerInch) {
  LOGFONTW lf = logFontOf(font, pixelsPerInch);
  return CreateFontIndirectW(&lf);
}

// MM_TEXT keeps logical units equal to device units, so the twip heights given to the fonts are
// also the units of every result.
GdiTextMeasure::GdiTextMeasure() : dc_(CreateCompatibleDC(nullptr)) {
  SetMapMode(dc_, MM_TEXT);
}

GdiTextMeasure::~GdiTextMeasure() {
  // The original font goes back into the context first, because GDI does not delete a font that is
  // still selected.
  if (original_) SelectObject(dc_, original_);
  for (auto& [key, font] : fonts_) DeleteObject(font);
  DeleteDC(dc_);
}

HFONT GdiTextMeasure::select(const FontSpec& font) const {
  // Sizes are rounded to tenths for the key, so 10.54 and 10.5 points share one font while 10.56
  // gets its own.
  Key key{font.name, tenthsOf(font.size), font.bold, font.italic, font.underline, font.strikethrough};
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    // A new font is selected just long enough to read its metrics, which lineHeight and ascent
    // later read from metrics_.
    it = fonts_.emplace(key, createDeviceFont(font, kTwipsPerInch)).first;
    HGDIOBJ before = SelectObject(dc_, it->second);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    metrics_[key] = tm;
    SelectObject(dc_, before);
  }
  HGDIOBJ before = SelectObject(dc_, it->second);
  // Only the object in the context before the very first selection is kept, for the destructor to
  // restore.
  if (!original_) original_ = before;
  return it->second;
}

int GdiTextMeasure::lineHeight(const FontSpec& font) const {
  select(font);
  Key key{font.name, tenthsOf(font.size), font.bold, font.italic, font.underline, font.strikethrough};
  const TEXTMETRICW& tm = metrics_.at(key);
  // Height plus external leading, and never less than 1.
  return std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
}

int GdiTextMeasure::ascent(const FontSpec& font) const {
  select(font);
  Key key{font.name, tenthsOf(font.size), font.bold, font.italic, font.underline, font.strikethrough};
  return metrics_.at(key).tmAscent;
}

std::vector<int> GdiTextMeasure::edges(const std::wstring& text, const FontSpec& font) const {
  std::vector<int> result(text.size(), 0);
  if (text.empty()) return result;
  select(font);
  SIZE size{};
  std::vector<INT> dx(text.size(), 0);
  // With a maximum extent of 0 and no fit count, dx receives for each character the width of the
  // text up to and including it. So result[i] is that character's right edge.
  GetTextExtentExPointW(dc_, text.c_str(), static_cast<int>(text.size()), 0, nullptr, dx.data(), &size);
  for (std::size_t i = 0; i < text.size(); ++i) result[i] = dx[i];
  return result;
}

int GdiTextMeasure::textWidth(std::string_view text, const FontSpec& font) const {
  if (text.empty()) return 0;
  // Unlike edges, this takes ANSI text and converts it first.
  std::wstring wide = ansiToWide(text);
  select(font);
  SIZE size{};
  GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
  return size.cx;
}

}  // namespace ql::print
