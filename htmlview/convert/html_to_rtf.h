#pragma once
// HTML to Rich Text: a small, forgiving converter for the HTML body of a mail. It cuts the input
// at angle brackets and reacts to each of about thirty tags as it comes (no document tree),
// keeping a font table, a colour table, style counters and a little list state. It writes RTF 1
// with code page 1252 and German as the default language.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ql::htmlview {

// One tag as the converter reads it.
struct HyperTextTag {
  enum class Kind {
    Unknown, A, B, Big, Body, Br, Div, Font, H1, H2, H3, H4, H5, H6, Head, I, Img, Li, Ol, P,
    S, Small, Strike, Sub, Sup, Tr, Tt, U, Ul,
    // beyond the classic set: preformatted text, table cells and other blocks, which only
    // keep words apart
    Pre, Cell, Block,
  };
  Kind kind = Kind::Unknown;
  bool end = false;
  // name upper-cased, value as written without one pair of enclosing quotes; entries without
  // "=" have an empty name
  std::vector<std::pair<std::string, std::string>> attributes;

  // The value of the first attribute of that (upper-case) name, null when there is none.
  const std::string* value(std::string_view name) const;
};

// Parses the text between "<" and ">".
HyperTextTag parseTag(std::string_view tagText);

// A colour value of FONT COLOR or BODY BGCOLOR as 0xRRGGBB: "#RRGGBB", six upper-case hex
// digits, or a keyword; other values are black. None for a "#" value with a non-hex digit,
// which is left out like any other broken value.
std::optional<std::uint32_t> colourValue(std::string_view value);

// A FONT SIZE value in points; none for a value that is no size (ignored).
std::optional<int> fontSizeValue(std::string_view value);

// A well-formed character reference at the start of `text` ("&name;", "&#123;", "&#x7B;").
struct Entity {
  char32_t codePoint = 0;
  std::size_t length = 0;
  bool numeric = false;
};
std::optional<Entity> entityAt(std::string_view text);

// Appends UTF-8 text as RTF: character references replaced by their characters, "\", "{" and
// "}" escaped, other characters as code page 1252 bytes ("\'hh") or Unicode with a fallback
// ("\uN?"); tabs become "\tab ", other control characters are left out.
void appendTextAsRtf(std::string_view text, std::string& out);

// The bytes of a picture that IMG SRC names, none when there is no such picture.
using PictureLoader = std::function<std::optional<std::string>(std::string_view src)>;

// One instance serves one conversion. Input is the document's bytes: UTF-8 or code page 1252
// (a byte-order mark or <meta> charset is honoured).
class HtmlToRtf {
 public:
  explicit HtmlToRtf(PictureLoader pictures = {}) : pictures_(std::move(pictures)) {}

  void convertToStream(std::string_view html, std::ostream& out);
  std::string convertToString(std::string_view html);

 private:
  PictureLoader pictures_;
};

}  // namespace ql::htmlview
