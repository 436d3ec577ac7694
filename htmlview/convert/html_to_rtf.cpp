/*
 * Turns an HTML document into RTF text. HtmlToRtf::convertToString decodes the document to UTF-8
 * and runs a Conversion over it in two passes of the same tag walker. The first pass only gathers
 * font faces and colours for the tables; the second writes the header, then translates text and
 * tags, using counters and stacks to undo nested styles, fonts and colours. parseTag splits a tag
 * into kind and attributes, colourValue and fontSizeValue read attribute values, and
 * appendTextAsRtf decodes entities and escapes characters. Pictures come from the caller's loader
 * and are embedded as hex bitmaps.
 */
#include "htmlview/convert/html_to_rtf.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

#include "htmlview/convert/tables.h"
#include "htmlview/engine/charset.h"
#include "htmlview/picture.h"

namespace ql::htmlview {
namespace {

using Kind = HyperTextTag::Kind;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Accepts only a whole string of decimal digits with an optional minus sign; "12px", "+3", empty
// input or a number beyond long long give none.
std::optional<long long> integerValue(std::string_view s) {
  long long v = 0;
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

struct KindName {
  const char* name;
  Kind kind;
};
// Tag names as parseTag upper-cases them, mapped to kinds. Several names share a kind, and Block
// stands for tags that only break the line.
constexpr KindName kKinds[] = {
    {"A", Kind::A},         {"B", Kind::B},          {"BIG", Kind::Big},     {"BODY", Kind::Body},
    {"BR", Kind::Br},       {"DIV", Kind::Div},      {"FONT", Kind::Font},   {"H1", Kind::H1},
    {"H2", Kind::H2},       {"H3", Kind::H3},        {"H4", Kind::H4},       {"H5", Kind::H5},
    {"H6", Kind::H6},       {"HEAD", Kind::Head},    {"I", Kind::I},         {"IMG", Kind::Img},
    {"LI", Kind::Li},       {"OL", Kind::Ol},        {"P", Kind::P},         {"S", Kind::S},
    {"SMALL", Kind::Small}, {"STRIKE", Kind::Strike}, {"SUB", Kind::Sub},    {"SUP", Kind::Sup},
    {"TR", Kind::Tr},       {"TT", Kind::Tt},        {"U", Kind::U},         {"UL", Kind::Ul},
    // the same styles under their newer names
    {"STRONG", Kind::B},    {"EM", Kind::I},         {"PRE", Kind::Pre},
    {"TD", Kind::Cell},     {"TH", Kind::Cell},
    {"TABLE", Kind::Block}, {"BLOCKQUOTE", Kind::Block}, {"CENTER", Kind::Block},
    {"HR", Kind::Block},    {"DL", Kind::Block},     {"DT", Kind::Block},    {"DD", Kind::Block},
    {"ADDRESS", Kind::Block}, {"FORM", Kind::Block}, {"TITLE", Kind::Block},
    {"CAPTION", Kind::Block},
};

// Code page 1252's characters 0x80 to 0x9F (0 where the code page has none).
constexpr std::array<char16_t, 32> k1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives the byte for "\'" escapes under \ansicpg1252. 0xA0 to 0xFF map to themselves, and the euro
// sign 0x20AC finds index 0 and gives 0x80; anything else, 0x80 to 0x9F themselves among it, gives
// -1.
int cp1252Byte(char32_t cp) {
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int>(cp);
  for (std::size_t i = 0; i < k1252High.size(); ++i)
    if (k1252High[i] != 0 && k1252High[i] == cp) return static_cast<int>(0x80 + i);
  return -1;
}

// "\u" takes a signed 16-bit number.
void appendUnicodeUnit(std::string& out, unsigned unit) {
  out += "\\u";
  out += std::to_string(unit > 32767 ? static_cast<int>(unit) - 65536 : static_cast<int>(unit));
}

// The Unicode number(s) of a character for "\u": two surrogates beyond the basic plane.
std::vector<unsigned> utf16Units(char32_t cp) {
  if (cp < 0x10000) return {static_cast<unsigned>(cp)};
  // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
  cp -= 0x10000;
  return {0xD800u + static_cast<unsigned>(cp >> 10), 0xDC00u + static_cast<unsigned>(cp & 0x3FF)};
}

void appendCharacter(std::string& out, char32_t cp) {
  if (cp == '\\' || cp == '{' || cp == '}') {
    out += '\\';
    out += static_cast<char>(cp);
  } else if (cp == '\t') {
    out += "\\tab ";
  } else if (cp < 0x20 || cp == 0x7F) {
    // control characters have no place in the text
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (int b = cp1252Byte(cp); b >= 0) {
    static const char* hex = "0123456789abcdef";
    out += "\\'";
    out += hex[b >> 4];
    out += hex[b & 15];
  } else {
    for (unsigned unit : utf16Units(cp)) {
      appendUnicodeUnit(out, unit);
      out += '?';
    }
  }
}

// What a numeric reference's number stands for, as browsers read it.
char32_t referencedCharacter(unsigned long long n) {
  // &#150; gives index 0x16 and so U+2013, while numbers with no code page character there, such
  // as 0x81, pass through below. Zero, surrogates and numbers beyond Unicode become U+FFFD.
  if (n >= 0x80 && n <= 0x9F && k1252High[n - 0x80] != 0) return k1252High[n - 0x80];
  if (n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return 0xFFFD;
  return static_cast<char32_t>(n);
}

// ---- pictures ------------------------------------------------------------------------------

void appendLe(std::string& out, std::uint32_t v, int bytes) {
  // Writes the low bytes of v, least significant first: appendLe(out, 40, 4) adds 0x28 followed by
  // three zero bytes.
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The picture as a 32-bit device-independent bitmap (BITMAPINFOHEADER and bottom-up rows of
// blue, green, red and a zero byte), transparent parts laid on white. The control word before it
// says 24 bits, as for every bitmap deeper than 8 bits. Four zero bytes follow the rows: Wine's
// rich edit control looks for the rows one colour-table entry late, so it reads them shifted by
// one pixel instead of beyond the end (Windows takes the rows where the header says).
std::string dibOf(const ql::html::Picture& p) {
  // Rows of 32-bit pixels are always a multiple of four bytes, so the stride needs no padding. The
  // 44 is the 40-byte header plus the four trailing bytes; a 3 by 2 picture gives 40 + 24 + 4 = 68
  // bytes.
  std::uint32_t stride = static_cast<std::uint32_t>(p.width) * 4;
  std::string dib;
  dib.reserve(44 + static_cast<std::size_t>(stride) * p.height);
  appendLe(dib, 40, 4);
  appendLe(dib, static_cast<std::uint32_t>(p.width), 4);
  appendLe(dib, static_cast<std::uint32_t>(p.height), 4);
  appendLe(dib, 1, 2);
  appendLe(dib, 32, 2);
  appendLe(dib, 0, 4);  // BI_RGB
  appendLe(dib, stride * static_cast<std::uint32_t>(p.height), 4);
  appendLe(dib, 2835, 4);  // 72 dpi
  appendLe(dib, 2835, 4);
  appendLe(dib, 0, 4);
  appendLe(dib, 0, 4);
  // Rows go out from the last to the first, as a positive height means bottom-up.
  for (int y = p.height - 1; y >= 0; --y) {
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t px = p.at(x, y);
      // The missing alpha is added to each channel: alpha 255 adds nothing and alpha 0 adds 255,
      // so an all-zero pixel becomes white.
      std::uint32_t back = 255 - (px >> 24);
      dib += static_cast<char>((px & 0xFF) + back);
      dib += static_cast<char>(((px >> 8) & 0xFF) + back);
      dib += static_cast<char>(((px >> 16) & 0xFF) + back);
      dib += '\0';
    }
  }
  dib.append(4, '\0');
  return dib;
}

// ---- the converter's state -----------------------------------------------------------------

class Conversion {
 public:
  // Holds the converter's state for one document. It writes into the caller's string and reads
  // pictures through the caller's loader, both by reference, so neither may go away during run.
  Conversion(const PictureLoader& pictures, std::string& out) : pictures_(pictures), out_(out) {}

  void run(std::string_view utf8);

 private:
  template <class OnText, class OnTag>
  static void walk(std::string_view html, OnText onText, OnTag onTag);
  void collect(const HyperTextTag& tag);
  void writeHeader();
  void text(std::string_view piece);
  void tag(const HyperTextTag& tag);

  void addFont(const std::string& face);
  int fontNumber(std::string_view face) const;
  int colourNumber(std::uint32_t rgb) const;
  void styleOn(int counter, const char* control);
  void styleOff(int counter, const char* control);
  void paragraphBreak(const char* controls);
  void fontStart(const HyperTextTag& tag);
  void fontEnd();
  void listItem(const HyperTextTag& tag);
  void picture(const HyperTextTag& tag);
  void write(std::string_view rtf) { out_ += rtf; }
  void writeNumber(long long n) { out_ += std::to_string(n); }

  // Indexes into counters_, one per style, so that nested or repeated start tags write the control
  // once and only the last matching end tag turns it off; S and STRIKE are counted apart.
  enum Counter { Bold, Italic, Underline, SStrike, StrikeStrike, Subscript, Superscript, Teletype };
  enum class ListKind { Bullet, Decimal, UpperLetter, LowerLetter, UpperRoman, LowerRoman };

  const PictureLoader& pictures_;
  std::string& out_;
  // Font table, where the index is the \f number: 0 is the default face and 1 the teletype face,
  // and faces from FONT tags are appended by the first pass.
  std::vector<std::string> fonts_{"Times New Roman", "Courier New"};
  // Colour table, where the index is the \cf number; 0 is black and also the fallback of
  // colourNumber.
  std::vector<std::uint32_t> colours_{0x000000, 0xFFFFFF};
  // faces_ and colourStack_ grow by one for each FONT start and shrink at each end, never below
  // their first entry, so the enclosing face and colour can be restored.
  std::vector<std::string> faces_{"Times New Roman"};
  // Current font size in points, set by FONT SIZE and scaled by BIG and SMALL.
  int size_ = 12;
  std::vector<int> colourStack_{0};
  std::array<int, 8> counters_{};
  // Set by UL or OL so that the first LI writes the full list definition.
  bool listStartPending_ = false;
  ListKind listKind_ = ListKind::Bullet;
  // Number of the last item written; LI increments it before use.
  long long itemNumber_ = 0;
  bool explicitValue_ = false;
  std::string linkTarget_;
  bool inHead_ = false;
  // Count of open PRE tags; text keeps its line breaks while it is above zero.
  int inPre_ = 0;
  // the last thing written ends a line or a blank: a following blank is not written again
  bool afterBlank_ = true;
  // text has been written since the last line or paragraph break
  bool lineHasText_ = false;
};

template <class OnText, class OnTag>
void Conversion::walk(std::string_view html, OnText onText, OnTag onTag) {
  // from is where the search for "<" resumes after one was taken as text. html itself only shrinks
  // past whole tags, so such text reaches onText together with what follows it.
  std::size_t from = 0;
  while (!html.empty()) {
    std::size_t lt = html.find('<', from);
    // "<" before a blank or digit is text ("a < b"), as browsers read it
    if (lt != std::string_view::npos && lt + 1 < html.size() &&
        !std::isalpha(static_cast<unsigned char>(html[lt + 1])) && html[lt + 1] != '/' &&
        html[lt + 1] != '!' && html[lt + 1] != '?') {
      from = lt + 1;
      continue;
    }
    // A "<" at the very end, or one with no ">" after it, leaves the rest as text.
    std::size_t gt = lt == std::string_view::npos ? lt : html.find('>', lt + 1);
    // a comment (Outlook's conditional ones among them) ends at "-->", whatever it holds
    if (gt != std::string_view::npos && html.substr(lt, 4) == "<!--") {
      std::size_t close = html.find("-->", lt + 4);
      // gt then points at the ">" of "-->", so the whole comment is skipped; an unclosed comment
      // makes the rest text.
      gt = close == std::string_view::npos ? std::string_view::npos : close + 2;
    }
    if (gt == std::string_view::npos) {
      onText(html);
      return;
    }
    if (lt > 0) onText(html.substr(0, lt));
    // Comments produce no tag, while "<!DOCTYPE" and other "<!" or "<?" forms are parsed and come
    // out as unknown tags.
    if (html[lt + 1] != '!' || html.substr(lt, 4) != "<!--") onTag(parseTag(html.substr(lt + 1, gt - lt - 1)));
    html.remove_prefix(gt + 1);
    from = 0;
  }
}

void Conversion::run(std::string_view utf8) {
  // The header's tables must precede the body, so the first pass only collects fonts and colours
  // and the second writes; both see the same tags in the same order.
  walk(utf8, [](std::string_view) {}, [this](const HyperTextTag& t) { collect(t); });
  writeHeader();
  walk(utf8, [this](std::string_view piece) { text(piece); },
       [this](const HyperTextTag& t) { tag(t); });
  // Closes the last paragraph and the document group opened in writeHeader.
  write("\\par }");
}

void Conversion::addFont(const std::string& face) {
  // Faces are compared without case, so "arial" and "Arial" share one table entry.
  if (face.empty() || fontNumber(face) >= 0) return;
  fonts_.push_back(face);
}

int Conversion::fontNumber(std::string_view face) const {
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    const std::string& f = fonts_[i];
    if (f.size() == face.size() &&
        std::equal(f.begin(), f.end(), face.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return static_cast<int>(i);
  }
  return -1;
}

int Conversion::colourNumber(std::uint32_t rgb) const {
  auto it = std::find(colours_.begin(), colours_.end(), rgb);
  // A colour not in the table falls back to entry 0, black.
  return it == colours_.end() ? 0 : static_cast<int>(it - colours_.begin());
}

void Conversion::collect(const HyperTextTag& t) {
  // Only start tags matter. BODY BGCOLOR and FONT COLOR add colours and FONT FACE adds a font,
  // each once, in the order first met.
  if (t.end) return;
  auto addColour = [this](const std::string* v) {
    if (!v) return;
    if (std::optional<std::uint32_t> rgb = colourValue(*v);
        rgb && std::find(colours_.begin(), colours_.end(), *rgb) == colours_.end())
      colours_.push_back(*rgb);
  };
  if (t.kind == Kind::Body) addColour(t.value("BGCOLOR"));
  if (t.kind == Kind::Font) {
    if (const std::string* face = t.value("FACE")) addFont(*face);
    addColour(t.value("COLOR"));
  }
}

void Conversion::writeHeader() {
  // \ansicpg1252 is the code page that the \'hh escapes of appendCharacter refer to, and \deff0
  // makes entry 0 the default font.
  write("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl");
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    write("{\\f");
    writeNumber(static_cast<long long>(i));
    write("\\fnil\\fcharset0 ");
    // a face name ends at ";" in the font table
    std::string face;
    for (char c : fonts_[i])
      if (c != ';') face += c;
    appendTextAsRtf(face, out_);
    write(";}");
  }
  write("}\r\n{\\colortbl ");
  for (std::uint32_t c : colours_) {
    write("\\red");
    writeNumber(c >> 16);
    write("\\green");
    writeNumber((c >> 8) & 0xFF);
    write("\\blue");
    writeNumber(c & 0xFF);
    write(";");
  }
  write("}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20");
}

void Conversion::text(std::string_view piece) {
  // Text inside HEAD is dropped.
  if (inHead_) return;
  std::string t;
  // Inside PRE, each CR, LF or CR LF becomes one \line and blanks are kept as written.
  if (inPre_ > 0) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      char c = piece[i];
      if (c == '\r' || c == '\n') {
        if (c == '\r' && i + 1 < piece.size() && piece[i + 1] == '\n') ++i;
        if (!t.empty()) appendTextAsRtf(t, out_);
        t.clear();
        write("\\line ");
      } else {
        t += c;
      }
    }
    appendTextAsRtf(t, out_);
    afterBlank_ = false;
    lineHasText_ = true;
    return;
  }
  // white space, line breaks among it, is one blank between words
  for (char c : piece) {
    // afterBlank_ carries over between pieces and is set by paragraph breaks. A run of blanks
    // split by tags therefore yields one blank, and a blank right after a break yields none.
    if (isBlank(c)) {
      if (!afterBlank_) t += ' ';
      afterBlank_ = true;
    } else {
      t += c;
      afterBlank_ = false;
      lineHasText_ = true;
    }
  }
  appendTextAsRtf(t, out_);
}

void Conversion::styleOn(int counter, const char* control) {
  // Only the step from zero writes the control: <b><b>x</b></b> writes \b and \b0 once each.
  if (counters_[counter] <= 0) write(control);
  ++counters_[counter];
}

void Conversion::styleOff(int counter, const char* control) {
  if (counters_[counter] == 1) write(control);
  // a stray end tag leaves the counter at 0, so the next start tag still has its end
  if (counters_[counter] > 0) --counters_[counter];
}

void Conversion::paragraphBreak(const char* controls) {
  write(controls);
  afterBlank_ = true;
  lineHasText_ = false;
}

void Conversion::tag(const HyperTextTag& t) {
  // Sizes in points for H1 to H6; RTF wants half points, so H1 writes \fs44.
  static const int kHeadingSizes[] = {22, 18, 14, 12, 10, 8};
  switch (t.kind) {
    case Kind::B: return t.end ? styleOff(Bold, "\\b0 ") : styleOn(Bold, "\\b ");
    case Kind::I: return t.end ? styleOff(Italic, "\\i0 ") : styleOn(Italic, "\\i ");
    case Kind::U: return t.end ? styleOff(Underline, "\\ul0 ") : styleOn(Underline, "\\ul ");
    case Kind::S: return t.end ? styleOff(SStrike, "\\strike0 ") : styleOn(SStrike, "\\strike ");
    case Kind::Strike:
      return t.end ? styleOff(StrikeStrike, "\\strike0 ") : styleOn(StrikeStrike, "\\strike ");
    case Kind::Sub:
      return t.end ? styleOff(Subscript, "\\nosupersub ") : styleOn(Subscript, "\\sub ");
    case Kind::Sup: return t.end ? styleOff(Superscript, "\\up0 ") : styleOn(Superscript, "\\up6 ");
    case Kind::Tt:
      if (!t.end) return styleOn(Teletype, "\\f1 ");
      // Only the last open TT restores the face, and it restores the face of the innermost FONT
      // rather than font 0; a face missing from the table falls back to 0.
      if (counters_[Teletype] == 1) {
        write("\\f");
        writeNumber(std::max(0, fontNumber(faces_.back())));
        write(" ");
      }
      if (counters_[Teletype] > 0) --counters_[Teletype];
      return;
    case Kind::Big:
    case Kind::Small:
      write("\\fs");
      // With size_ 12, BIG writes \fs29 and SMALL writes \fs19 (28.8 and 19.2 rounded). An end tag
      // goes back to size_ itself, so nested BIG tags are not undone step by step.
      writeNumber(t.end ? size_ * 2 : std::lround(size_ * (t.kind == Kind::Big ? 2.4 : 1.6)));
      write(" ");
      return;
    case Kind::Font: return t.end ? fontEnd() : fontStart(t);
    case Kind::H1: case Kind::H2: case Kind::H3: case Kind::H4: case Kind::H5: case Kind::H6:
      if (!t.end) {
        paragraphBreak("\\par \\pard \\sa120 ");
        write("\\fs");
        writeNumber(2 * kHeadingSizes[static_cast<int>(t.kind) - static_cast<int>(Kind::H1)]);
        write(" \\b ");
      } else {
        // colourStack_.front() is the bottom entry, which fontStart never changes, so this writes
        // \cf0 together with \f0 before \plain ends the bold and size.
        write("\\f0 \\cf");
        writeNumber(colourStack_.front());
        paragraphBreak(" \\b0 \\par \\pard \\plain ");
      }
      return;
    case Kind::P:
    case Kind::Div:
      if (!t.end) {
        paragraphBreak("\\par \\pard \\sa120 \\sb120 ");
        const char* align = nullptr;
        // The last recognised ALIGN wins; other values leave the default alignment.
        for (const auto& [name, value] : t.attributes) {
          if (name != "ALIGN") continue;
          std::string v = upper(value);
          if (v == "CENTER") align = "\\qc ";
          else if (v == "RIGHT") align = "\\qr ";
          else if (v == "JUSTIFY") align = "\\qj ";
          else if (v == "LEFT") align = "\\ql ";
        }
        if (align) write(align);
      } else if (t.kind == Kind::P) {
        write("\\sa120 \\plain ");
      } else {
        paragraphBreak("\\par \\pard ");
      }
      return;
    case Kind::Br:
      // BR ends the line without a new paragraph and drops the spacing after it.
      if (!t.end) paragraphBreak("\\sa0\\line ");
      return;
    case Kind::Tr:
      if (!t.end) {
        // The raw CR LF only splits the output's lines, which RTF readers ignore. A row starts a
        // new paragraph only if text was written since the last break.
        write("\r\n");
        if (lineHasText_) paragraphBreak("\\par ");
      }
      return;
    case Kind::Ul:
    case Kind::Ol:
      if (t.end) {
        listStartPending_ = false;
        // \pard ends the numbering of the last item, and \plain its character formats.
        paragraphBreak("\\par \\pard \\sa120 \\plain ");
      } else if (t.kind == Kind::Ul) {
        listStartPending_ = true;
        listKind_ = ListKind::Bullet;
        itemNumber_ = 1;
      } else {
        listStartPending_ = true;
        explicitValue_ = false;
        listKind_ = ListKind::Decimal;
        // Counting from 0 makes the first LI, which increments first, number 1. START="5" sets 4,
        // so the first item is 5; numbers outside plus or minus 10^9 are ignored.
        itemNumber_ = 0;
        if (const std::string* type = t.value("TYPE")) {
          if (*type == "A") listKind_ = ListKind::UpperLetter;
          else if (*type == "a") listKind_ = ListKind::LowerLetter;
          else if (*type == "I") listKind_ = ListKind::UpperRoman;
          else if (*type == "i") listKind_ = ListKind::LowerRoman;
        }
        if (const std::string* start = t.value("START"))
          if (std::optional<long long> n = integerValue(*start); n && *n > -1000000000 && *n < 1000000000)
            itemNumber_ = *n - 1;
      }
      return;
    case Kind::Li:
      if (!t.end) listItem(t);
      return;
    case Kind::A:
      if (!t.end) {
        const std::string* href = t.value("HREF");
        // The target is remembered until the end tag and then written after the link text in
        // parentheses; an A without HREF clears it.
        linkTarget_ = href ? *href : std::string();
      } else if (!linkTarget_.empty()) {
        write(" (");
        appendTextAsRtf(linkTarget_, out_);
        write(")");
        afterBlank_ = false;
      }
      return;
    case Kind::Img:
      if (!t.end) picture(t);
      return;
    // HEAD switches text suppression on at its start and off at its end.
    case Kind::Head: inHead_ = !t.end; return;
    case Kind::Body:
      // a head left open ends where the body starts
      if (!t.end) inHead_ = false;
      return;
    case Kind::Pre:
      // Nested PRE tags are counted, and a stray end never drives the count below zero.
      if (t.end) inPre_ = std::max(0, inPre_ - 1); else ++inPre_;
      if (lineHasText_) paragraphBreak("\\par ");
      return;
    case Kind::Cell:
      // Cells of a row are separated by a single blank, left out when one already precedes.
      if (!t.end && !afterBlank_) {
        write(" ");
        afterBlank_ = true;
      }
      return;
    case Kind::Block:
      // Block tags start a new paragraph only when the current one holds text, so a run of them
      // gives one break.
      if (lineHasText_) paragraphBreak("\\par ");
      return;
    case Kind::Unknown: return;
  }
}

void Conversion::fontStart(const HyperTextTag& t) {
  // The new level starts as a copy of the enclosing one, so attributes not given keep the outer
  // face and colour; fontEnd pops it.
  faces_.push_back(faces_.back());
  colourStack_.push_back(colourStack_.back());
  std::vector<std::string> seen;
  for (const auto& entry : t.attributes) {
    const std::string& name = entry.first;
    // Entries without a name and repeats of a name are skipped, so the first FACE, SIZE or COLOR
    // counts.
    if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    const std::string& value = entry.second;
    if (name == "FACE") {
      if (value.empty()) continue;
      faces_.back() = value;
      write("\\f");
      // The first pass added the face to the table; a face not found there writes \f0.
      writeNumber(std::max(0, fontNumber(value)));
      write(" ");
    } else if (name == "SIZE") {
      std::optional<int> points = fontSizeValue(value);
      if (!points) continue;
      size_ = *points;
      write("\\fs");
      // SIZE="3" gives 10 points, written as \fs20.
      writeNumber(2LL * size_);
      write(" ");
    } else if (name == "COLOR") {
      std::optional<std::uint32_t> rgb = colourValue(value);
      if (!rgb) continue;
      // colourValue gives the same value here as in the first pass, so the colour is found at the
      // index collect gave it.
      colourStack_.back() = colourNumber(*rgb);
      write("\\cf");
      writeNumber(colourStack_.back());
      write(" ");
    }
  }
}

void Conversion::fontEnd() {
  // The bottom entries stay, so a stray </font> restores the defaults instead of emptying the
  // stacks.
  if (faces_.size() > 1) faces_.pop_back();
  if (colourStack_.size() > 1) colourStack_.pop_back();
  write("\\f");
  writeNumber(std::max(0, fontNumber(faces_.back())));
  write(" \\cf");
  writeNumber(colourStack_.back());
  write(" ");
}

void Conversion::listItem(const HyperTextTag& t) {
  // VALUE replaces the incremented number and forces the full definition, so the numbering
  // restarts there.
  ++itemNumber_;
  if (const std::string* value = t.value("VALUE"))
    if (std::optional<long long> n = integerValue(*value); n && *n > -1000000000 && *n < 1000000000) {
      itemNumber_ = *n;
      explicitValue_ = true;
    }
  // The first item of a list, or one with VALUE, starts a paragraph with a full \pn definition
  // carrying \pnstart. Later items only add a \pntext group and continue that numbering.
  if (listStartPending_ || explicitValue_) {
    if (listKind_ == ListKind::Decimal) {
      write("\\par \\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pndec\\pnf2\\pnindent0\\pnstart");
      writeNumber(itemNumber_);
      write("{\\pntxtb\\'B7}}\\fi-300\\li300 ");
    } else {
      // Letters, roman numerals, or \pnlvlblt for bullet lists; these definitions carry no
      // \pnstart.
      const char* level = listKind_ == ListKind::UpperLetter   ? "\\pnucltr"
                          : listKind_ == ListKind::LowerLetter ? "\\pnlcltr"
                          : listKind_ == ListKind::UpperRoman  ? "\\pnucrm"
                          : listKind_ == ListKind::LowerRoman  ? "\\pnlcrm"
                                                               : "\\pnlvlblt";
      write("\\par \\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn");
      write(level);
      write("\\pnf2\\pnindent0{\\pntxtb\\'B7}}\\fi-300\\li300 ");
    }
  } else {
    write("\\par {\\pntext\\pnstart");
    writeNumber(itemNumber_);
    write("\\f2\\'B7\\tab}");
  }
  // An item starts like a paragraph, so a following blank is dropped.
  afterBlank_ = true;
  lineHasText_ = false;
  listStartPending_ = false;
  explicitValue_ = false;
}

void Conversion::picture(const HyperTextTag& t) {
  const std::string* src = t.value("SRC");
  // Nothing is written without a SRC or with an empty loader. The same holds when the loader
  // returns none or the bytes do not decode to a picture of positive size.
  if (!src || src->empty() || !pictures_) return;
  std::optional<std::string> bytes = pictures_(*src);
  if (!bytes) return;
  std::optional<ql::html::Picture> p = ql::html::decodePicture(*bytes);
  if (!p || p->width <= 0 || p->height <= 0) return;
  write(" {\\pict\\dibitmap0\\picw");
  writeNumber(p->width);
  write("\\pich");
  writeNumber(p->height);
  write("\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes");
  writeNumber((p->width / 16 + 1) * 2LL);
  write("\r\n");
  static const char* hex = "0123456789ABCDEF";
  std::string dib = dibOf(*p);
  out_.reserve(out_.size() + dib.size() * 2 + 8);
  // The bitmap goes out as two uppercase hex digits per byte, so a 68-byte bitmap takes 136
  // characters.
  for (char c : dib) {
    auto b = static_cast<unsigned char>(c);
    out_ += hex[b >> 4];
    out_ += hex[b & 15];
  }
  write(" }\r\n");
  afterBlank_ = false;
  lineHasText_ = true;
}

}  // namespace

// parseTag stores names upper-cased, so lookups pass upper-case names; the first match wins.
const std::string* HyperTextTag::value(std::string_view name) const {
  for (const auto& [n, v] : attributes)
    if (n == name) return &v;
  return nullptr;
}

// Leading spaces are skipped, and the name runs to the first blank and is upper-cased: "/p"
// becomes a P end tag and "br/" a BR. A name not in kKinds leaves the kind unknown and is never an
// end tag.
HyperTextTag parseTag(std::string_view text) {
  HyperTextTag tag;
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  std::size_t end = start;
  while (end < text.size() && !isBlank(text[end])) ++end;
  std::string name = upper(text.substr(start, end - start));
  // "<br/>" is a BR as much as "<br />"
  if (name.size() > 1 && name.back() == '/') name.pop_back();
  if (!name.empty() && name.front() == '/') {
    tag.end = true;
    name.erase(0, 1);
  }
  for (const KindName& k : kKinds)
    if (name == k.name) tag.kind = k.kind;
  if (tag.kind == Kind::Unknown) tag.end = false;
  if (end >= text.size()) return tag;

  // attributes: blanks (line breaks too) outside quotes separate entries
  std::vector<std::string> entries(1);
  char quote = 0;
  // Blanks outside quotes split entries. Quotes are kept for now, and CR and LF inside quotes are
  // dropped, so a value broken across lines joins up.
  for (char c : text.substr(end + 1)) {
    if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
      entries.back() += c;
    } else if (quote != 0 && c == quote) {
      quote = 0;
      entries.back() += c;
    } else if (quote == 0 && isBlank(c)) {
      if (!entries.back().empty()) entries.emplace_back();
    } else if (c != '\r' && c != '\n') {
      entries.back() += c;
    }
  }
  for (std::string& e : entries) {
    if (e.empty()) continue;
    std::size_t eq = e.find('=');
    // An entry without "=" is stored with an empty name and the whole entry as value, such as the
    // "/" of "<br />" or a bare "nowrap".
    if (eq == std::string::npos) {
      tag.attributes.emplace_back(std::string(), e);
      continue;
    }
    std::string value = e.substr(eq + 1);
    // Matching outer quotes are removed, so "\"red\"" gives red, while a lone quote or a
    // mismatched pair stays.
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // Names are upper-cased and values kept as written.
    tag.attributes.emplace_back(upper(std::string_view(e).substr(0, eq)), std::move(value));
  }
  return tag;
}

std::optional<std::uint32_t> colourValue(std::string_view value) {
  auto hexDigit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string v(value);
  // Six upper-case hex digits without "#" count as a hex colour, so "FF0000" gives 0xFF0000;
  // lower-case "ff0000" goes to the named colours instead.
  if (v.size() == 6 && std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
      }))
    v = "#" + v;
  // Any other form is looked up by name, and an unknown name gives black rather than none.
  if (!(v.size() == 7 && v[0] == '#')) {
    std::optional<std::uint32_t> named = namedColour(v);
    return named ? *named : 0x000000;
  }
  std::uint32_t rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    int d = hexDigit(v[i]);
    // A "#" form with a non-hex digit, such as "#12345G", gives none.
    if (d < 0) return std::nullopt;
    rgb = rgb << 4 | static_cast<std::uint32_t>(d);
  }
  return rgb;
}

std::optional<int> fontSizeValue(std::string_view v) {
  static const int kSizes[] = {6, 8, 9, 10, 12, 14, 18};
  if (v.empty()) return std::nullopt;
  // HTML relative sizes: "0..." gives 10 points, "+1" and "+2" give 12 and 14, larger increments
  // 18, "-1" and "-2" give 9 and 8, and smaller ones 6.
  if (v[0] == '0') return 10;
  if (v == "+1") return 12;
  if (v == "+2") return 14;
  if (v[0] == '+') return 18;
  if (v == "-1") return 9;
  if (v == "-2") return 8;
  if (v[0] == '-') return 6;
  // Single digits 1 to 6 index kSizes, so "3" gives 10 points, and "7" gives 24. Other numbers,
  // such as "10", are read as points.
  if (v.size() == 1 && v[0] >= '1' && v[0] <= '6') return kSizes[v[0] - '0'];
  if (v == "7") return 24;
  std::optional<long long> n = integerValue(v);
  // RTF sizes are half points up to 3276
  if (!n || *n < 1 || *n > 1638) return std::nullopt;
  return static_cast<int>(*n);
}

std::optional<Entity> entityAt(std::string_view text) {
  // The semicolon must come within the first 34 characters, so the name or number between "&" and
  // ";" has 1 to 32 characters.
  if (text.size() < 3 || text[0] != '&') return std::nullopt;
  std::size_t semi = text.find(';');
  if (semi == std::string_view::npos || semi < 2 || semi > 33) return std::nullopt;
  std::string_view body = text.substr(1, semi - 1);
  Entity e;
  e.length = semi + 1;
  if (body[0] == '#') {
    bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    std::string_view digits = body.substr(hex ? 2 : 1);
    // At most 8 digits keep n far inside unsigned long long; "&#x41;" and "&#65;" both give 0x41.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    unsigned long long n = 0;
    for (char c : digits) {
      int d = c >= '0' && c <= '9' ? c - '0'
              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                            : -1;
      if (d < 0) return std::nullopt;
      n = n * (hex ? 16 : 10) + static_cast<unsigned>(d);
    }
    e.codePoint = referencedCharacter(n);
    e.numeric = true;
    return e;
  }
  // A named reference needs only letters and digits and a known name; otherwise the "&" is written
  // as text.
  if (!std::all_of(body.begin(), body.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  std::optional<char32_t> cp = namedEntity(body);
  if (!cp) return std::nullopt;
  e.codePoint = *cp;
  return e;
}

void appendTextAsRtf(std::string_view text, std::string& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '&') {
      // Entities are decoded only here, so one split by a tag is written as text.
      if (std::optional<Entity> e = entityAt(text.substr(i))) {
        // written like any character of the text, so that a reader without Unicode shows the
        // code page character or the fallback
        appendCharacter(out, e->codePoint);
        i += e->length;
        continue;
      }
    }
    // Anything else, an unrecognised "&" among it, goes out as the next UTF-8 character.
    appendCharacter(out, ql::html::nextCodePoint(text, i));
  }
}

// The whole RTF is built first and then written to the stream.
void HtmlToRtf::convertToStream(std::string_view html, std::ostream& out) {
  out << convertToString(html);
}

std::string HtmlToRtf::convertToString(std::string_view html) {
  std::string out;
  try {
    // Conversion works on UTF-8, so the document is decoded before the walk. Exceptions other than
    // bad_alloc reach the caller.
    Conversion(pictures_, out).run(ql::html::decodeDocument(html));
  } catch (const std::bad_alloc&) {
    // what was written stands, closed so that readers take it
    out += "\\par }";
  }
  return out;
}

}  // namespace ql::htmlview
