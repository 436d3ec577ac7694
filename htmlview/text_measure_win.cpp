/*
 * Converts between UTF-8 and UTF-16 and measures text with GDI fonts on one device context. Fonts
 * are built on demand from a FontSpec once the CSS family list has been resolved to an installed
 * face or to a pitch-and-family hint. Fonts, metrics, face choices and install checks each have a
 * cache map held by the object, so each font is created once and deleted in the destructor. Each
 * measuring call selects the font into the DC and puts the previous object back afterwards.
 */
#include "htmlview/text_measure_win.h"

#include <algorithm>
#include <vector>

#include "htmlview/engine/charset.h"

namespace ql::html {

std::wstring toWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t cp = nextCodePoint(utf8, pos);
    // Above the BMP a code point becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
    // high 0xD83D and low 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

std::string toUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // Taken as char16_t so the value is the plain 16-bit unit.
    char32_t cp = static_cast<char16_t>(wide[i]);
    // Only a high surrogate followed by a low one is joined; a lone surrogate goes to appendUtf8
    // as it stands.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
    }
    appendUtf8(out, cp);
  }
  return out;
}

namespace {

// Called for each matching font; returning 0 ends the enumeration after the first, since one match
// answers the question.
int CALLBACK noteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

std::wstring lowerCase(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

}  // namespace

bool GdiTextMeasure::installed(const std::wstring& face) {
  // The cache key is lower-cased, so "Arial" and "arial" share one enumeration.
  std::wstring key = lowerCase(face);
  auto it = installed_.find(key);
  if (it != installed_.end()) return it->second;
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  // At most LF_FACESIZE - 1 characters are copied; the zeroed LOGFONTW keeps the terminator for
  // longer names.
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc_, &lf, noteFamily, reinterpret_cast<LPARAM>(&found), 0);
  installed_.emplace(key, found);
  return found;
}

// A CSS family list ("Courier New", Consolas, monospace): the first face the system has; when
// it has none, the list's kind (fixed pitch, serif, sans serif) leads GDI to a similar one.
GdiTextMeasure::FontChoice GdiTextMeasure::chooseFace(const std::string& family) {
  // Cached by the exact family string as written.
  auto cached = choices_.find(family);
  if (cached != choices_.end()) return cached->second;
  std::vector<std::wstring> names;
  std::wstring list = toWide(family);
  // Splits on commas, drops quote characters and trims spaces; `pos <= size` lets the last name
  // through. Example: 'Courier New', Consolas, monospace gives three names.
  for (std::size_t pos = 0; pos <= list.size();) {
    std::size_t comma = std::min(list.find(L',', pos), list.size());
    std::wstring name = list.substr(pos, comma - pos);
    name.erase(std::remove_if(name.begin(), name.end(), [](wchar_t c) { return c == L'"' || c == L'\''; }), name.end());
    while (!name.empty() && iswspace(name.back())) name.pop_back();
    while (!name.empty() && iswspace(name.front())) name.erase(0, 1);
    if (!name.empty()) names.push_back(name);
    pos = comma + 1;
  }
  BYTE kind = DEFAULT_PITCH | FF_DONTCARE;
  // The first name that hints at a kind decides it; a list with no such name keeps DEFAULT_PITCH |
  // FF_DONTCARE.
  for (const std::wstring& name : names) {
    std::wstring l = lowerCase(name);
    if (l == L"monospace" || l.find(L"courier") != std::wstring::npos || l == L"consolas" || l == L"lucida console" ||
        l.find(L"mono") != std::wstring::npos) {
      kind = FIXED_PITCH | FF_MODERN;
      break;
    }
    if (l == L"serif" || l.find(L"times") != std::wstring::npos || l == L"georgia") {
      kind = VARIABLE_PITCH | FF_ROMAN;
      break;
    }
    if (l == L"sans-serif" || l == L"arial" || l == L"helvetica" || l == L"verdana" || l == L"tahoma") {
      kind = VARIABLE_PITCH | FF_SWISS;
      break;
    }
  }
  FontChoice choice{L"", kind};
  for (const std::wstring& name : names) {
    std::wstring l = lowerCase(name);
    // The generic names stand for a concrete face, each checked for installation like any other.
    std::wstring face = l == L"monospace" ? L"Courier New" : l == L"serif" ? L"Times New Roman"
                      : l == L"sans-serif" ? L"Arial" : name;
    if (installed(face)) {
      choice.face = face;
      break;
    }
  }
  if (choice.face.empty()) {
    // nothing of the list is installed: a face of its kind that is, else GDI's pick by kind
    const wchar_t* fallbacks[] = {L"Courier New", L"Courier", L"DejaVu Sans Mono", L"Liberation Mono"};
    if (kind == (FIXED_PITCH | FF_MODERN)) {
      for (const wchar_t* f : fallbacks)
        if (installed(f)) {
          choice.face = f;
          break;
        }
    } else if (!names.empty() && kind == (DEFAULT_PITCH | FF_DONTCARE)) {
      choice.face = names.front();
    }
  }
  choices_.emplace(family, choice);
  return choice;
}

// Without a DC a memory DC is made and owned, to be deleted in the destructor.
GdiTextMeasure::GdiTextMeasure(HDC dc) : dc_(dc) {
  if (!dc_) {
    dc_ = CreateCompatibleDC(nullptr);
    ownDc_ = true;
  }
}

GdiTextMeasure::~GdiTextMeasure() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
  if (ownDc_) DeleteDC(dc_);
}

HFONT GdiTextMeasure::font(const FontSpec& wanted) {
  Key key{wanted.family, wanted.size, wanted.bold, wanted.italic, wanted.underline, wanted.strike};
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  LOGFONTW lf{};
  // A size of 0 or below is raised to 1 pixel.
  lf.lfHeight = -std::max(1, wanted.size);  // negative: the em height, as CSS sizes mean
  lf.lfWeight = wanted.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = wanted.italic;
  lf.lfUnderline = wanted.underline;
  lf.lfStrikeOut = wanted.strike;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  FontChoice choice = chooseFace(wanted.family);
  lf.lfPitchAndFamily = choice.pitchAndFamily;
  const std::wstring& face = choice.face;
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  HFONT created = CreateFontIndirectW(&lf);
  fonts_.emplace(key, created);
  return created;
}

FontMetrics GdiTextMeasure::metrics(const FontSpec& wanted) {
  Key key{wanted.family, wanted.size, wanted.bold, wanted.italic, wanted.underline, wanted.strike};
  auto it = metrics_.find(key);
  if (it != metrics_.end()) return it->second;
  HGDIOBJ old = SelectObject(dc_, font(wanted));
  TEXTMETRICW tm{};
  // Used when GetTextMetricsW fails: three quarters of the size above the baseline, the rest
  // below; size 16 gives 12 and 4.
  FontMetrics m{wanted.size * 3 / 4, wanted.size - wanted.size * 3 / 4};
  if (GetTextMetricsW(dc_, &tm)) m = {static_cast<int>(tm.tmAscent), static_cast<int>(tm.tmDescent)};
  SelectObject(dc_, old);
  metrics_.emplace(key, m);
  return m;
}

int GdiTextMeasure::width(const FontSpec& wanted, std::string_view text) {
  if (text.empty()) return 0;
  return prefixWidth(wanted, toWide(text), -1);
}

int GdiTextMeasure::prefixWidth(const FontSpec& wanted, const std::wstring& text, int units) {
  // Negative `units` means the whole text; a count beyond it is clamped to its length.
  int n = units < 0 ? static_cast<int>(text.size()) : std::min(units, static_cast<int>(text.size()));
  if (n <= 0) return 0;
  HGDIOBJ old = SelectObject(dc_, font(wanted));
  SIZE size{};
  GetTextExtentPoint32W(dc_, text.c_str(), n, &size);
  SelectObject(dc_, old);
  return size.cx;
}

int GdiTextMeasure::unitsWithin(const FontSpec& wanted, const std::wstring& text, int pixels) {
  int n = static_cast<int>(text.size());
  if (n == 0 || pixels <= 0) return 0;
  std::vector<INT> edges(n);
  HGDIOBJ old = SelectObject(dc_, font(wanted));
  SIZE size{};
  GetTextExtentExPointW(dc_, text.c_str(), n, 0, nullptr, edges.data(), &size);
  SelectObject(dc_, old);
  // the character under `pixels` counts when more than half of it lies to the left
  int previous = 0;
  for (int i = 0; i < n; ++i) {
    // edges[i] is the right edge of the first i + 1 units. Example: edges 10, 20, 30 and pixels
    // 16: at i = 1, 16 - 10 = 6 is at least 20 - 16 = 4, so 2 units.
    if (pixels < edges[i]) return pixels - previous >= edges[i] - pixels ? i + 1 : i;
    previous = edges[i];
  }
  // Past the end of the text all units fit.
  return n;
}

}  // namespace ql::html
