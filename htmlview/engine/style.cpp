/*
 * Computes the Style of every node in a parsed Document. resolveStyles seeds a root style from
 * StyleDefaults, then the Resolver walks the tree depth first and gives each element the inherited
 * properties of its parent and a default display. It then gathers declarations from presentational
 * attributes, matched style sheet rules and the style attribute. Font size is settled first, from
 * tag font defaults and then font-size and font declarations, because tagDefaults and the Applier
 * resolve em-based values against it. The remaining declarations are then applied in cascade
 * order, each later one overwriting earlier ones. Text nodes copy the parent style whole.
 */
#include "htmlview/engine/style.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "htmlview/engine/css.h"
#include "htmlview/engine/dom.h"

namespace ql::html {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Lowercases ASCII letters only and trims blanks at both ends, so "  Bold " becomes "bold"; bytes
// outside A–Z are kept as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  while (!out.empty() && isSpace(out.back())) out.pop_back();
  std::size_t lead = 0;
  while (lead < out.size() && isSpace(out[lead])) ++lead;
  return out.substr(lead);
}

// Words of a CSS value, blanks outside parentheses and quotes separating them.
std::vector<std::string> tokens(std::string_view v) {
  // Example: "1px solid #ccc" gives {"1px", "solid", "#ccc"}, and "Arial, sans-serif" gives
  // {"Arial", ",", "sans-serif"}.
  std::vector<std::string> out;
  std::string cur;
  // Parenthesis depth keeps "rgb(1, 2, 3)" as one word, because blanks and commas only split at
  // depth zero.
  int depth = 0;
  char quote = 0;
  for (char c : v) {
    if (quote) {
      cur += c;
      if (c == quote) quote = 0;
      continue;
    }
    // The opening quote also falls through to be appended, so quoted words keep their quotes and
    // their inner blanks.
    if (c == '"' || c == '\'') quote = c;
    if (c == '(') ++depth;
    // Clamped so a stray ')' cannot leave depth negative, which would stop every later blank from
    // splitting.
    if (c == ')') depth = std::max(0, depth - 1);
    if ((isSpace(c) || c == ',') && depth == 0) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
      // The comma is kept as its own token so callers can tell list items apart: fontFamily stops
      // at it and edges drops it.
      if (c == ',') out.emplace_back(",");
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

bool oneOf(std::string_view tag, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), tag) != names.end();
}

// Any tag not listed, unknown tags included, is Inline. None covers head content, scripts, form
// controls and media, and the Resolver does not descend into them.
Display defaultDisplay(std::string_view t) {
  if (oneOf(t, {"head", "style", "script", "title", "meta", "link", "base", "template", "noembed",
                "noframes", "iframe", "object", "embed", "applet", "select", "input", "button",
                "textarea", "colgroup", "col", "map", "area", "param", "frameset", "frame",
                "datalist", "audio", "video", "canvas", "svg", "basefont", "bgsound"}))
    return Display::None;
  if (t == "li") return Display::ListItem;
  if (t == "table") return Display::Table;
  if (t == "tr") return Display::TableRow;
  if (t == "td" || t == "th") return Display::TableCell;
  if (t == "tbody" || t == "thead" || t == "tfoot") return Display::TableSection;
  if (oneOf(t, {"html", "body", "address", "article", "aside", "blockquote", "center", "dd",
                "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
                "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr",
                "legend", "listing", "main", "menu", "nav", "ol", "p", "plaintext", "pre",
                "section", "summary", "ul", "xmp", "caption", "noscript"}))
    return Display::Block;
  return Display::Inline;
}

// Index 0 is never selected, because legacyFontSize clamps to 1..7 before indexing.
const int kFontSizes[8] = {10, 10, 13, 16, 18, 24, 32, 48};  // <font size=1..7>

// Only the first digit after an optional sign is read, and signed values are offsets from size 3.
// Example: "+2" gives 3+2=5, which is 18px. "-5" gives -2, clamped to 1, which is 10px. "12" reads
// just 1, which is 10px. A missing digit gives nullopt.
std::optional<int> legacyFontSize(std::string_view v) {
  std::string s = lower(v);
  if (s.empty()) return std::nullopt;
  int sign = 0;
  std::size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    sign = s[0] == '+' ? 1 : -1;
    i = 1;
  }
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
  int n = s[i] - '0';
  int size = sign == 0 ? n : 3 + sign * n;
  return kFontSizes[std::clamp(size, 1, 7)];
}

// Keywords map to fixed pixel sizes. "larger" and "smaller" scale the parent size by 1.2, so with
// a parent of 16 they give lround(19.2)=19 and lround(13.33)=13. Any other value is read as a
// length against the parent size. Auto, unreadable and non-positive results give nullopt, and the
// rest is clamped to 1..400.
std::optional<int> fontSizeValue(std::string_view value, int parentSize) {
  std::string v = lower(value);
  static const std::pair<std::string_view, int> keywords[] = {
      {"xx-small", 9}, {"x-small", 10}, {"small", 13}, {"medium", 16},
      {"large", 18},   {"x-large", 24}, {"xx-large", 32}, {"xxx-large", 48}};
  for (const auto& [k, px] : keywords) {
    if (v == k) return px;
  }
  if (v == "larger") return static_cast<int>(std::lround(parentSize * 1.2));
  if (v == "smaller") return static_cast<int>(std::lround(parentSize / 1.2));
  auto len = parseLength(v, parentSize);
  if (!len || len->isAuto()) return std::nullopt;
  int px = len->resolve(parentSize, parentSize);
  if (px <= 0) return std::nullopt;
  return std::clamp(px, 1, 400);
}

// Sets ok to say whether v was a width keyword; the return value is 0 when it was not.
int borderKeyword(std::string_view v, bool& ok) {
  ok = true;
  if (v == "thin") return 1;
  if (v == "medium") return 3;
  if (v == "thick") return 5;
  ok = false;
  return 0;
}

bool isBorderStyle(std::string_view v) {
  return oneOf(v, {"none", "hidden", "dotted", "dashed", "solid", "double", "groove", "ridge",
                   "inset", "outset"});
}

// Writes declarations into s. parent supplies the size for relative font sizes and defaults
// supplies the monospace family. It holds references only, so it is built and used within one
// resolve call.
struct Applier {
  Style& s;
  const Style& parent;
  const StyleDefaults& defaults;

  int length(std::string_view v, int fallback) const {
    auto l = parseLength(v, s.fontSize);
    return l ? l->resolve(0, fallback) : fallback;
  }

  // CSS one-to-four value shorthand. Any word that fails to parse, or more than four words, leaves
  // every edge untouched. pick maps each side to a word index. For "10px 20px" that gives top 10,
  // right 20, bottom 10, left 20, and "0 auto" sets both auto margin flags.
  void edges(std::string_view value, Edges& e, bool margin) {
    auto t = tokens(value);
    std::vector<std::string> words;
    for (auto& w : t) {
      if (w != ",") words.push_back(lower(w));
    }
    if (words.empty() || words.size() > 4) return;
    int v[4];
    bool autoSide[4];
    for (std::size_t i = 0; i < words.size(); ++i) {
      autoSide[i] = words[i] == "auto";
      auto l = parseLength(words[i], s.fontSize);
      if (!l) return;
      v[i] = l->resolve(0, 0);
    }
    auto pick = [&](int side) -> std::size_t {
      static const std::size_t map[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
      return map[words.size() - 1][side];
    };
    e.top = v[pick(0)], e.right = v[pick(1)], e.bottom = v[pick(2)], e.left = v[pick(3)];
    if (margin) {
      s.marginRightAuto = autoSide[pick(1)];
      s.marginLeftAuto = autoSide[pick(3)];
    }
  }

  // prop is the side name left after the "margin-" or "padding-" prefix. Unknown sides and
  // unreadable values change nothing.
  void side(std::string_view prop, std::string_view value, Edges& e, bool margin) {
    std::string v = lower(value);
    auto l = parseLength(v, s.fontSize);
    if (!l) return;
    int px = l->resolve(0, 0);
    if (prop == "top") e.top = px;
    else if (prop == "right") e.right = px, s.marginRightAuto = margin && l->isAuto();
    else if (prop == "bottom") e.bottom = px;
    else if (prop == "left") e.left = px, s.marginLeftAuto = margin && l->isAuto();
  }

  // "1px solid #ccc" on some sides
  void border(std::string_view value, bool top, bool right, bool bottom, bool left) {
    // Starts at 3, the medium width, when no width word is given. Each word is tried in turn as a
    // width keyword, a style, a length, then a colour, and the last width seen wins. For "1px
    // solid #ccc" that gives width 1 and the colour #ccc, set on the sides whose flags are true.
    int width = 3;
    bool none = false;
    for (auto& w : tokens(value)) {
      std::string t = lower(w);
      bool kw;
      int k = borderKeyword(t, kw);
      if (kw) {
        width = k;
      } else if (isBorderStyle(t)) {
        none = t == "none" || t == "hidden";
      } else if (auto l = parseLength(t, s.fontSize); l && !l->isAuto()) {
        width = std::max(0, l->resolve(0, 0));
      } else if (auto c = parseColour(t)) {
        s.borderColor = *c;
      }
    }
    // A none or hidden style zeroes the width whatever width word came before. A later style word
    // such as solid clears that flag again.
    if (none) width = 0;
    width = std::min(width, 100);
    if (top) s.border.top = width;
    if (right) s.border.right = width;
    if (bottom) s.border.bottom = width;
    if (left) s.border.left = width;
  }

  // Only the first family is used, since the loop returns after one word. Its quotes are stripped,
  // and generic names are mapped to concrete fonts. An unquoted name with blanks keeps only its
  // first word, because tokens splits on blanks. An empty name leaves fontFamily unchanged.
  void fontFamily(std::string_view value) {
    for (auto& w : tokens(value)) {
      if (w == ",") break;
      std::string name = w;
      if (!name.empty() && (name.front() == '"' || name.front() == '\'')) name = name.substr(1);
      if (!name.empty() && (name.back() == '"' || name.back() == '\'')) name.pop_back();
      std::string l = lower(name);
      if (l == "monospace") name = defaults.monospaceFamily;
      else if (l == "sans-serif") name = "Arial";
      else if (l == "serif") name = "Times New Roman";
      if (!name.empty()) s.fontFamily = name;
      return;
    }
  }

  // Style and weight words set flags until the first word that looks like a size. That word sets
  // fontSize, minus any "/line-height" part. Everything after it is rejoined and passed to
  // fontFamily. Example: "bold 12px/1.4 Verdana, sans-serif" gives bold, size 12, and the family
  // Verdana.
  void fontShorthand(std::string_view value) {
    // [style] [weight] size[/line-height] family
    auto t = tokens(value);
    for (std::size_t i = 0; i < t.size(); ++i) {
      std::string w = lower(t[i]);
      if (w == "italic" || w == "oblique") s.italic = true;
      else if (w == "bold" || w == "bolder" || w == "700" || w == "800" || w == "900") s.bold = true;
      else if (w == "normal") continue;
      else if (!w.empty() && ((w[0] >= '0' && w[0] <= '9') || w[0] == '.' ||
                              fontSizeValue(w.substr(0, w.find('/')), parent.fontSize))) {
        // The size is measured against the parent size, as a font-size declaration would be. If
        // the word does not resolve, the size stays but the family is still read.
        if (auto px = fontSizeValue(w.substr(0, w.find('/')), parent.fontSize)) s.fontSize = *px;
        std::string rest;
        for (std::size_t k = i + 1; k < t.size(); ++k) rest += t[k] + " ";
        // When the line height was written as a separate "/ 1.4", the text up to the first blank
        // is dropped so the family starts after it.
        if (!rest.empty() && rest[0] == '/') {
          auto sp = rest.find(' ');
          rest = sp == std::string::npos ? "" : rest.substr(sp + 1);
        }
        fontFamily(rest);
        return;
      }
    }
  }

  // v is lowercased and trimmed for keyword matching. font-family and font receive the raw value
  // so font names keep their case.
  void apply(const Declaration& d) {
    const std::string& p = d.property;
    std::string v = lower(d.value);
    if (p == "color") {
      if (auto c = parseColour(v)) s.color = *c;
    } else if (p == "background-color" || p == "background") {
      // A background shorthand with no colour word counts as found, so it resets to kNoColour.
      // background-color changes only on a colour, transparent or none, and the last colour word
      // wins.
      std::uint32_t bg = kNoColour;
      bool found = p == "background";
      for (auto& w : tokens(v)) {
        if (auto c = parseColour(w)) bg = *c, found = true;
        if (w == "transparent" || w == "none") found = true;
      }
      if (found) s.background = bg;
    } else if (p == "font-family") {
      fontFamily(d.value);
    } else if (p == "font-size") {
      // applied before the others
    } else if (p == "font-weight") {
      // Numeric weights are bold from 600 up, so "550" is not bold. atoi reads only the leading
      // digits.
      if (v == "bold" || v == "bolder") s.bold = true;
      else if (v == "normal" || v == "lighter") s.bold = false;
      else if (!v.empty() && v[0] >= '1' && v[0] <= '9') s.bold = std::atoi(v.c_str()) >= 600;
    } else if (p == "font-style") {
      s.italic = v == "italic" || v == "oblique";
    } else if (p == "font") {
      // The shorthand resets bold and italic, so flags not named in it are cleared. The size it
      // carries was already applied in the Resolver's font pass.
      s.bold = s.italic = false;
      fontShorthand(d.value);
    } else if (p == "text-decoration" || p == "text-decoration-line") {
      // Substring checks, applied in this order: "none underline" first clears both flags, then
      // sets underline.
      if (v.find("none") != std::string::npos) s.underline = s.strike = false;
      if (v.find("underline") != std::string::npos) s.underline = true;
      if (v.find("line-through") != std::string::npos) s.strike = true;
    } else if (p == "text-align") {
      if (v == "center" || v == "-webkit-center" || v == "middle") s.textAlign = TextAlign::Center;
      else if (v == "right" || v == "-webkit-right") s.textAlign = TextAlign::Right;
      else if (v == "justify") s.textAlign = TextAlign::Justify;
      else if (v == "left" || v == "-webkit-left" || v == "start") s.textAlign = TextAlign::Left;
    } else if (p == "vertical-align") {
      if (v == "top" || v == "text-top") s.verticalAlign = VerticalAlign::Top;
      else if (v == "middle" || v == "center") s.verticalAlign = VerticalAlign::Middle;
      else if (v == "bottom" || v == "text-bottom") s.verticalAlign = VerticalAlign::Bottom;
      else if (v == "baseline") s.verticalAlign = VerticalAlign::Baseline;
    } else if (p == "width" || p == "height" || p == "max-width") {
      auto l = parseLength(v, s.fontSize);
      // Negative lengths are ignored. "max-width: none" restores a default-constructed Length.
      if (l && l->value >= 0) (p == "width" ? s.width : p == "height" ? s.height : s.maxWidth) = *l;
      if (p == "max-width" && v == "none") s.maxWidth = Length{};
    } else if (p == "margin") {
      edges(v, s.margin, true);
    } else if (p == "padding") {
      edges(v, s.padding, false);
      // Negative padding is clamped to zero, while margins keep negative values.
      s.padding = {std::max(0, s.padding.top), std::max(0, s.padding.right),
                   std::max(0, s.padding.bottom), std::max(0, s.padding.left)};
    } else if (p.rfind("margin-", 0) == 0) {
      // The prefix is cut, so "margin-left" passes "left" to side.
      side(std::string_view(p).substr(7), v, s.margin, true);
    } else if (p.rfind("padding-", 0) == 0) {
      side(std::string_view(p).substr(8), v, s.padding, false);
    } else if (p == "border") {
      border(v, true, true, true, true);
    } else if (p == "border-top" || p == "border-right" || p == "border-bottom" || p == "border-left") {
      border(v, p == "border-top", p == "border-right", p == "border-bottom", p == "border-left");
    } else if (p == "border-width") {
      // edges writes only when every word parses, so on failure the current widths stay.
      Edges e = s.border;
      edges(v, e, false);
      s.border = e;
    } else if (p == "border-color") {
      // Only the first word is used, so "red blue" colours every side red.
      if (auto c = parseColour(tokens(v).empty() ? v : tokens(v)[0])) s.borderColor = *c;
    } else if (p == "border-style") {
      // A visible style given when no width is set yet turns on a 3px border. Declared widths are
      // kept, so "border-width:2px; border-style:solid" stays 2px.
      if (v == "none" || v == "hidden") s.border = {};
      else if (s.border.top + s.border.right + s.border.bottom + s.border.left == 0)
        s.border = {3, 3, 3, 3};
    } else if (p == "display") {
      // Unlisted values, such as "contents", leave the display unchanged. Flex and grid are laid
      // out as blocks.
      if (v == "none") s.display = Display::None;
      else if (v == "block" || v == "flex" || v == "grid") s.display = Display::Block;
      else if (v == "inline" || v == "inline-block" || v == "inline-flex") s.display = Display::Inline;
      else if (v == "list-item") s.display = Display::ListItem;
      else if (v == "table" || v == "inline-table") s.display = Display::Table;
      else if (v == "table-row") s.display = Display::TableRow;
      else if (v == "table-cell") s.display = Display::TableCell;
    } else if (p == "white-space") {
      if (v == "pre") s.whiteSpace = WhiteSpace::Pre;
      else if (v == "pre-wrap" || v == "pre-line" || v == "break-spaces") s.whiteSpace = WhiteSpace::PreWrap;
      else if (v == "nowrap") s.whiteSpace = WhiteSpace::NoWrap;
      else if (v == "normal") s.whiteSpace = WhiteSpace::Normal;
    } else if (p == "list-style-type" || p == "list-style") {
      // Every word is compared with the names, and the last match wins, so "square inside" gives
      // Square.
      for (auto& w : tokens(v)) {
        static const std::pair<std::string_view, ListStyle> types[] = {
            {"disc", ListStyle::Disc},           {"circle", ListStyle::Circle},
            {"square", ListStyle::Square},       {"decimal", ListStyle::Decimal},
            {"lower-alpha", ListStyle::LowerAlpha}, {"lower-latin", ListStyle::LowerAlpha},
            {"upper-alpha", ListStyle::UpperAlpha}, {"upper-latin", ListStyle::UpperAlpha},
            {"lower-roman", ListStyle::LowerRoman}, {"upper-roman", ListStyle::UpperRoman},
            {"none", ListStyle::None}};
        for (const auto& [k, ls] : types) {
          if (w == k) s.listStyle = ls;
        }
      }
    }
  }
};

std::string px(int v) { return std::to_string(v) + "px"; }

// An HTML length attribute ("200", "50%", "200px") in CSS form; empty when unreadable.
std::string lengthHint(const std::string& v) {
  // "200" and "200px" become "200px". Percentages keep the percent unit. Auto, negative and
  // unreadable values give an empty string, which add then drops.
  auto l = parseLength(v, 16, true);
  if (!l || l->isAuto() || l->value < 0) return {};
  if (l->unit == Length::Unit::Percent) return std::to_string(l->value) + "%";
  return px(static_cast<int>(std::lround(l->value)));
}

// Re-emits the colour's low 24 bits as lowercase "#rrggbb", four bits per digit starting at bit
// 20, so 0x336699 becomes "#336699". An unreadable colour gives an empty string.
std::string colourHint(const std::string& v) {
  auto c = parseColour(v, true);
  if (!c) return {};
  char buf[8];
  static const char* hex = "0123456789abcdef";
  buf[0] = '#';
  for (int i = 0; i < 6; ++i) buf[1 + i] = hex[(*c >> (20 - 4 * i)) & 0xF];
  buf[7] = 0;
  return buf;
}

// Returns the nearest enclosing table, or null when there is none.
const Node* ancestorTable(const Node& n) {
  for (const Node* p = n.parent; p; p = p->parent) {
    if (p->is("table")) return p;
  }
  return nullptr;
}

// The presentational attributes of an element as declarations, below every style rule.
void hints(const Node& n, std::vector<Declaration>& out) {
  // Empty values are dropped, so unreadable attributes add nothing. Hints are never important and
  // come first, so any matched rule or inline style overrides them.
  auto add = [&](std::string_view prop, std::string value) {
    if (!value.empty()) out.push_back({std::string(prop), std::move(value), false});
  };
  const std::string& t = n.tag;
  if (const std::string* v = n.attribute("bgcolor")) add("background-color", colourHint(*v));
  if (t == "body") {
    if (const std::string* v = n.attribute("text")) add("color", colourHint(*v));
    // When both attributes are present, the later one is appended last and wins.
    for (const char* a : {"leftmargin", "marginwidth"}) {
      if (const std::string* v = n.attribute(a)) {
        add("margin-left", lengthHint(*v)), add("margin-right", lengthHint(*v));
      }
    }
    for (const char* a : {"topmargin", "marginheight"}) {
      if (const std::string* v = n.attribute(a)) {
        add("margin-top", lengthHint(*v)), add("margin-bottom", lengthHint(*v));
      }
    }
  }
  if (t == "font") {
    if (const std::string* v = n.attribute("color")) add("color", colourHint(*v));
    if (const std::string* v = n.attribute("face")) add("font-family", *v);
    if (const std::string* v = n.attribute("size")) {
      if (auto size = legacyFontSize(*v)) add("font-size", px(*size));
    }
  }
  // align on blocks, cells and rows becomes text-align, with "middle" read as center.
  const std::string* align = n.attribute("align");
  if (align && oneOf(t, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "td", "th", "tr",
                         "caption", "tbody", "thead", "tfoot", "center"})) {
    std::string a = lower(*align);
    if (a == "middle") a = "center";
    add("text-align", a);
  }
  // A centered table or rule gets auto side margins instead of text alignment.
  if (align && (t == "table" || t == "hr") && lower(*align) == "center") {
    add("margin-left", "auto"), add("margin-right", "auto");
  }
  if (t == "td" || t == "th" || t == "tr" || t == "tbody" || t == "thead" || t == "tfoot") {
    const std::string* valign = n.attribute("valign");
    // A cell without valign takes it from its row's attribute, since inherit does not pass
    // vertical alignment down.
    if (!valign && (t == "td" || t == "th") && n.parent && n.parent->is("tr"))
      valign = n.parent->attribute("valign");
    if (valign) add("vertical-align", lower(*valign));
    if (n.attribute("nowrap")) add("white-space", "nowrap");
  }
  if (oneOf(t, {"table", "td", "th", "img", "hr", "div", "p", "pre"})) {
    if (const std::string* v = n.attribute("width")) add("width", lengthHint(*v));
  }
  if (oneOf(t, {"table", "td", "th", "tr", "img"})) {
    if (const std::string* v = n.attribute("height")) add("height", lengthHint(*v));
  }
  if (t == "hr") {
    if (const std::string* v = n.attribute("size")) add("height", lengthHint(*v));
    if (const std::string* v = n.attribute("color")) {
      add("border-color", colourHint(*v)), add("background-color", colourHint(*v));
    }
  }
  if (t == "table") {
    if (const std::string* v = n.attribute("border")) {
      // A bare border attribute counts as 1, and "border=0" still emits a 0px border.
      std::string w = lengthHint(v->empty() ? std::string("1") : *v);
      if (!w.empty()) add("border", w + " outset");
    }
  }
  if (t == "td" || t == "th") {
    // The table's cellPadding and cellBorders were set by tagDefaults when the table was resolved,
    // which always happens before its cells. Padding is added only when cellPadding is
    // non-negative.
    if (const Node* table = ancestorTable(n)) {
      if (table->style.cellPadding >= 0) add("padding", px(table->style.cellPadding));
      if (table->style.cellBorders) add("border", "1px inset");
    }
  }
  if (t == "img") {
    if (const std::string* v = n.attribute("border")) {
      std::string w = lengthHint(*v);
      if (!w.empty()) add("border", w + " solid");
    }
    if (const std::string* v = n.attribute("hspace")) {
      add("margin-left", lengthHint(*v)), add("margin-right", lengthHint(*v));
    }
    if (const std::string* v = n.attribute("vspace")) {
      add("margin-top", lengthHint(*v)), add("margin-bottom", lengthHint(*v));
    }
  }
  if (t == "ul" || t == "ol" || t == "li") {
    if (const std::string* v = n.attribute("type")) {
      std::string type = *v;
      // Case matters for "a"/"A" and "i"/"I", so only other values are lowercased, e.g. "DISC"
      // becomes "disc".
      std::string css = type == "1" ? "decimal" : type == "a" ? "lower-alpha" : type == "A" ? "upper-alpha"
                      : type == "i" ? "lower-roman" : type == "I" ? "upper-roman" : lower(type);
      add("list-style-type", css);
    }
  }
}

// Style defaults of the tag, once the font size is known.
void tagDefaults(const Node& n, Style& s, const StyleDefaults& d) {
  const std::string& t = n.tag;
  // em is the already settled font size, so margins scale with it. An h1 at 32px gets
  // lround(0.67×32)=21px above and below. Declarations applied afterwards override these defaults.
  int em = s.fontSize;
  auto vertical = [&](double top, double bottom) {
    s.margin.top = static_cast<int>(std::lround(top * em));
    s.margin.bottom = static_cast<int>(std::lround(bottom * em));
  };
  if (t == "body") s.margin = {8, 8, 8, 8};
  if (t == "p" || t == "dl" || t == "pre" || t == "xmp" || t == "listing" || t == "plaintext" ||
      t == "figure")
    vertical(1, 1);
  if (t == "blockquote") vertical(1, 1), s.margin.left = s.margin.right = 40;
  if (t == "figure") s.margin.left = s.margin.right = 40;
  if (t == "dd") s.margin.left = 40;
  if (t == "ul" || t == "ol" || t == "menu" || t == "dir") {
    s.padding.left = 40;
    bool nested = false;
    // Lists nested in any list get no vertical margins.
    for (const Node* p = n.parent; p && !nested; p = p->parent)
      nested = p->is("ul") || p->is("ol") || p->is("menu") || p->is("dir");
    if (!nested) vertical(1, 1);
    if (t == "ol") s.listStyle = ListStyle::Decimal;
    else {
      int depth = 0;
      // Only ul, menu and dir ancestors count: the top level gets Disc, one level down Circle, and
      // two or more Square.
      for (const Node* p = n.parent; p; p = p->parent) depth += p->is("ul") || p->is("menu") || p->is("dir");
      s.listStyle = depth == 0 ? ListStyle::Disc : depth == 1 ? ListStyle::Circle : ListStyle::Square;
    }
  }
  static const double headingMargins[6] = {0.67, 0.83, 1.0, 1.33, 1.67, 2.33};
  if (t.size() == 2 && t[0] == 'h' && t[1] >= '1' && t[1] <= '6') {
    double m = headingMargins[t[1] - '1'];
    vertical(m, m);
  }
  if (t == "hr") {
    s.margin.top = s.margin.bottom = 8;
    s.border = {1, 1, 1, 1};
    s.borderColor = 0x808080;
  }
  if (t == "table") {
    s.cellSpacing = 2;
    // Non-numeric values read as 0 through atoi, and all values are clamped to 0..100.
    if (const std::string* v = n.attribute("cellspacing")) s.cellSpacing = std::clamp<int>(std::atoi(v->c_str()), 0, 100);
    if (const std::string* v = n.attribute("cellpadding")) s.cellPadding = std::clamp<int>(std::atoi(v->c_str()), 0, 100);
    // A bare border attribute or a positive value turns on cell borders, and "0" turns them off.
    if (const std::string* v = n.attribute("border")) s.cellBorders = v->empty() || std::atoi(v->c_str()) > 0;
  }
  if (t == "td" || t == "th") {
    s.padding = {1, 1, 1, 1};
    s.verticalAlign = VerticalAlign::Middle;
  }
  if (t == "th") s.textAlign = TextAlign::Center;
  if (t == "center") s.textAlign = TextAlign::Center;
  if (t == "pre" || t == "xmp" || t == "listing" || t == "plaintext") s.whiteSpace = WhiteSpace::Pre;
  // Only anchors with an href get the link colour and underline.
  if (t == "a" && n.attribute("href")) {
    s.color = d.linkColor;
    s.underline = true;
  }
  if (t == "img") s.verticalAlign = VerticalAlign::Baseline;
}

// Font defaults of the tag, before the font size of the style rules.
void fontDefaults(const Node& n, Style& s, const StyleDefaults& d, bool quirks) {
  // Runs after inheritance and before any font-size declaration. In quirks mode a table drops
  // inherited font size, weight, style, alignment and white-space. Headings scale the inherited
  // size, so an h2 under 16px gets 24px and is bold.
  const std::string& t = n.tag;
  if (quirks && t == "table") {
    s.fontSize = d.fontSize;
    s.bold = s.italic = false;
    s.textAlign = TextAlign::Left;
    s.whiteSpace = WhiteSpace::Normal;
  }
  static const double headingSizes[6] = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};
  if (t.size() == 2 && t[0] == 'h' && t[1] >= '1' && t[1] <= '6') {
    s.fontSize = static_cast<int>(std::lround(s.fontSize * headingSizes[t[1] - '1']));
    s.bold = true;
  }
  if (oneOf(t, {"b", "strong", "th", "dt"})) s.bold = true;
  if (oneOf(t, {"i", "em", "cite", "var", "dfn", "address"})) s.italic = true;
  if (oneOf(t, {"u", "ins"})) s.underline = true;
  if (oneOf(t, {"s", "strike", "del"})) s.strike = true;
  if (oneOf(t, {"tt", "code", "kbd", "samp", "pre", "xmp", "listing", "plaintext"})) {
    s.fontFamily = d.monospaceFamily;
    // Preformatted tags get a fixed 13px size instead of scaling the inherited one.
    if (t == "pre" || t == "xmp" || t == "listing" || t == "plaintext") s.fontSize = 13;
  }
  if (t == "big") s.fontSize = static_cast<int>(std::lround(s.fontSize * 1.2));
  if (t == "small" || t == "sub" || t == "sup") s.fontSize = static_cast<int>(std::lround(s.fontSize / 1.2));
}

// Parses every style sheet once, then styles a subtree by recursion.
class Resolver {
 public:
  Resolver(Document& doc, const StyleDefaults& defaults) : defaults_(defaults), quirks_(doc.quirksMode()) {
    // rules_ is filled completely before pointers to its elements are stored, and it is not
    // changed afterwards, so the pointers in index_ stay valid.
    for (const auto& sheet : doc.styleSheets) parseStyleSheet(sheet, rules_);
    for (const Rule& r : rules_) {
      const Compound& c = r.selector.parts.back();
      // Each rule goes into exactly one bucket, keyed by its last compound: the id first, then the
      // first class, then the tag, else "*". matching scans the buckets an element could hit and
      // tests each rule in full.
      std::string key = !c.id.empty() ? "#" + c.id
                        : !c.classes.empty() ? "." + c.classes.front()
                        : (c.tag.empty() || c.tag == "*") ? std::string("*") : c.tag;
      index_[key].push_back(&r);
    }
  }

  void resolve(Node& n, const Style& parent) {
    Style& s = n.style;
    if (!n.isElement()) {
      // Text nodes take the parent style whole, display included.
      s = parent;
      return;
    }
    s = inherit(parent);
    s.display = defaultDisplay(n.tag);

    std::vector<Declaration> decls;
    // Cascade order, lowest first: attribute hints, normal rule declarations by specificity and
    // source order, normal inline ones, important rule ones, then important inline ones. Since
    // they are applied in sequence, the last one wins.
    hints(n, decls);
    std::vector<const Rule*> matched = matching(n);
    for (const Rule* r : matched) {
      for (const auto& d : r->declarations) {
        if (!d.important) decls.push_back(d);
      }
    }
    std::vector<Declaration> inline_;
    if (const std::string* st = n.attribute("style")) inline_ = parseDeclarations(*st);
    for (const auto& d : inline_) {
      if (!d.important) decls.push_back(d);
    }
    for (const Rule* r : matched) {
      for (const auto& d : r->declarations) {
        if (d.important) decls.push_back(d);
      }
    }
    for (const auto& d : inline_) {
      if (d.important) decls.push_back(d);
    }

    // Font size is settled before tagDefaults and the other declarations, since em-based margins
    // and lengths read it. Example: an h1 with style="font-size:20px" gets 32, then 20, then
    // margins of lround(0.67×20)=13.
    fontDefaults(n, s, defaults_, quirks_);
    for (const auto& d : decls) {
      if (d.property == "font-size") {
        if (auto px = fontSizeValue(d.value, parent.fontSize)) s.fontSize = *px;
      } else if (d.property == "font") {
        // The shorthand runs on a copy so only its size is taken now. Its flags and family are
        // applied in the full pass below.
        Style probe = s;
        Applier{probe, parent, defaults_}.fontShorthand(d.value);
        s.fontSize = probe.fontSize;
      }
    }
    tagDefaults(n, s, defaults_);
    Applier applier{s, parent, defaults_};
    for (const auto& d : decls) applier.apply(d);
    // Children of a hidden element are not visited.
    if (s.display == Display::None) return;
    for (auto& child : n.children) resolve(*child, s);
  }

 private:
  // Only inherited properties are copied. Display, box edges, background, vertical alignment and
  // widths start from a default Style.
  static Style inherit(const Style& p) {
    Style s;
    s.color = p.color;
    s.fontFamily = p.fontFamily;
    s.fontSize = p.fontSize;
    s.bold = p.bold, s.italic = p.italic, s.underline = p.underline, s.strike = p.strike;
    s.textAlign = p.textAlign;
    s.whiteSpace = p.whiteSpace;
    s.listStyle = p.listStyle;
    return s;
  }

  std::vector<const Rule*> matching(const Node& n) {
    std::vector<const Rule*> out;
    auto scan = [&](const std::string& key) {
      auto it = index_.find(key);
      if (it == index_.end()) return;
      for (const Rule* r : it->second) {
        if (matches(r->selector, n)) out.push_back(r);
      }
    };
    // Without any rules, the scans and the sort are skipped.
    if (index_.empty()) return out;
    scan(n.tag);
    scan("*");
    if (const std::string* id = n.attribute("id")) scan("#" + *id);
    if (const std::string* cls = n.attribute("class")) {
      std::vector<std::string> seen;
      for (auto& c : tokens(*cls)) {
        // Repeated class names are scanned once.
        if (c == "," || std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        scan("." + c);
      }
    }
    // Ascending specificity, then source order, so later entries override earlier ones when
    // applied.
    std::sort(out.begin(), out.end(), [](const Rule* a, const Rule* b) {
      return a->selector.specificity != b->selector.specificity
                 ? a->selector.specificity < b->selector.specificity
                 : a->order < b->order;
    });
    // Removes any rule collected twice. Copies of the same rule share sort keys, so they end up
    // adjacent.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  const StyleDefaults& defaults_;
  bool quirks_;
  std::vector<Rule> rules_;
  std::unordered_map<std::string, std::vector<const Rule*>> index_;
};

}  // namespace

// The root gets a block style from the defaults and is not resolved itself. Each top-level child
// is resolved against it, and sheets are parsed anew on every call.
void resolveStyles(Document& document, const StyleDefaults& defaults) {
  Style root;
  root.display = Display::Block;
  root.color = defaults.color;
  root.fontFamily = defaults.fontFamily;
  root.fontSize = defaults.fontSize;
  document.root->style = root;
  Resolver r(document, defaults);
  for (auto& child : document.root->children) r.resolve(*child, root);
}

}  // namespace ql::html
