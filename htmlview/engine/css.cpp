/*
 * Parses the CSS subset and applies it. withoutComments removes the comments first.
 * parseStyleSheet splits the sheet into rules, with parseSelector reading each selector of a comma
 * list and parseDeclarations reading the body. matches checks a selector against an element's
 * chain of ancestors. parseColour and parseLength read values, and Length::resolve turns a length
 * into pixels.
 */
#include "htmlview/engine/css.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "htmlview/engine/dom.h"
#include "htmlview/engine/tables.h"

namespace ql::html {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The caller must have checked isHex; `| 0x20` lowercases letters, so 'B' and 'b' both give 11.
int hexValue(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Lowercases ASCII letters only; other bytes are kept as they are.
std::string lowerTrim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string_view trimView(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string withoutComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t c = text.find("/*", i);
    if (c == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, c - i));
    out += ' ';
    std::size_t e = text.find("*/", c + 2);
    i = e == std::string_view::npos ? text.size() : e + 2;
  }
  // HTML comment marks around a sheet are left over from old browsers
  for (std::string_view mark : {"<!--", "-->"}) {
    std::string cleaned;
    std::size_t from = 0, at;
    while ((at = out.find(mark, from)) != std::string::npos) {
      cleaned.append(out, from, at - from);
      cleaned += ' ';
      from = at + mark.size();
    }
    cleaned.append(out, from, std::string::npos);
    out.swap(cleaned);
  }
  return out;
}

// Bytes of 0x80 or more count as name characters, so UTF-8 class and id names are accepted.
bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// One selector of a comma list; false when it uses what is not supported.
bool parseSelector(std::string_view text, Selector& sel) {
  std::size_t i = 0;
  char pending = 0;
  int ids = 0, classes = 0, types = 0;
  while (i < text.size()) {
    if (isSpace(text[i]) || text[i] == '>') {
      bool child = false;
      while (i < text.size() && (isSpace(text[i]) || text[i] == '>')) child |= text[i++] == '>';
      if (!sel.parts.empty()) pending = child ? '>' : ' ';
      else if (child) return false;
      continue;
    }
    if (!sel.parts.empty() && !pending) return false;
    Compound c;
    bool any = false;
    while (i < text.size() && !isSpace(text[i]) && text[i] != '>') {
      char k = text[i];
      // '*' only marks the compound as present, so "*" alone gives an empty compound that matches
      // any element.
      if (k == '*') {
        any = true;
        ++i;
        continue;
      }
      bool prefixed = k == '.' || k == '#';
      if (prefixed) ++i;
      std::size_t s = i;
      while (i < text.size() && isNameChar(text[i])) ++i;
      if (i == s) return false;  // pseudo-classes, attributes, siblings: not supported
      std::string name(text.substr(s, i - s));
      if (k == '.') {
        c.classes.push_back(name);
        ++classes;
      } else if (k == '#') {
        c.id = name;
        ++ids;
      } else {
        // A second type name in one compound, as in "a*b", rejects the selector.
        if (!c.tag.empty()) return false;
        c.tag = lowerTrim(name);
        ++types;
      }
      any = true;
    }
    if (!any) return false;
    if (!sel.parts.empty()) sel.combinators.push_back(pending);
    pending = 0;
    sel.parts.push_back(std::move(c));
    // A selector with more than 16 compounds is rejected as a whole.
    if (sel.parts.size() > 16) return false;
  }
  sel.specificity = ids * 10000 + classes * 100 + types;
  return !sel.parts.empty();
}

// Class tokens are split on whitespace and compared exactly and case-sensitively.
bool hasClass(const Node& n, std::string_view cls) {
  const std::string* attr = n.attribute("class");
  if (!attr) return false;
  std::string_view s = *attr;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !isSpace(s[i])) ++i;
    if (i > start && s.substr(start, i - start) == cls) return true;
  }
  return false;
}

bool matchesCompound(const Compound& c, const Node& n) {
  if (!n.isElement()) return false;
  if (!c.tag.empty() && c.tag != n.tag) return false;
  if (!c.id.empty()) {
    const std::string* id = n.attribute("id");
    if (!id || *id != c.id) return false;
  }
  for (const auto& cls : c.classes) {
    if (!hasClass(n, cls)) return false;
  }
  return true;
}

// Reads at most 32 characters with strtod; `used` is 0 when there is no number or the value is
// infinite or NaN, since strtod also accepts forms such as "inf".
double number(std::string_view s, std::size_t& used) {
  std::string tmp(s.substr(0, 32));
  char* end = nullptr;
  double v = std::strtod(tmp.c_str(), &end);
  used = static_cast<std::size_t>(end - tmp.c_str());
  if (!std::isfinite(v)) {
    used = 0;
    return 0;
  }
  return v;
}

}  // namespace

// For example, `font-family: "a;b"; color: red !important` gives two declarations, and the second
// is marked important with the value "red".
std::vector<Declaration> parseDeclarations(std::string_view text) {
  std::vector<Declaration> out;
  std::string clean = withoutComments(text);
  std::string_view s = clean;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t semi = s.find(';', i);
    // a semicolon inside quotes or parentheses (font names, url()) does not end the declaration
    std::size_t j = i;
    char quote = 0;
    int depth = 0;
    for (; j < s.size(); ++j) {
      char c = s[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        depth = std::max(0, depth - 1);
      } else if (c == ';' && depth == 0) {
        break;
      }
    }
    semi = j;
    std::string_view decl = s.substr(i, semi - i);
    i = semi + 1;
    std::size_t colon = decl.find(':');
    // A piece without a colon is dropped silently.
    if (colon == std::string_view::npos) continue;
    Declaration d;
    d.property = lowerTrim(decl.substr(0, colon));
    std::string_view value = trimView(decl.substr(colon + 1));
    // Only the last '!' counts, and only when "important" follows it; otherwise the '!' stays in
    // the value.
    std::size_t bang = value.rfind('!');
    if (bang != std::string_view::npos && lowerTrim(value.substr(bang + 1)) == "important") {
      d.important = true;
      value = trimView(value.substr(0, bang));
    }
    d.value = std::string(value);
    // Declarations with an empty property or value are dropped.
    if (!d.property.empty() && !d.value.empty()) out.push_back(std::move(d));
  }
  return out;
}

void parseStyleSheet(std::string_view text, std::vector<Rule>& rules, std::size_t maxRules) {
  std::string clean = withoutComments(text);
  std::string_view s = clean;
  std::size_t i = 0;
  // Parsing stops once `rules` holds maxRules entries, counting rules from earlier sheets.
  while (i < s.size() && rules.size() < maxRules) {
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i >= s.size()) break;
    if (s[i] == '}') {  // stray
      ++i;
      continue;
    }
    std::size_t open = s.find_first_of("{;", i);
    if (s[i] == '@') {
      // @media, @font-face, @import and the rest: the statement or its whole block is skipped
      if (open == std::string_view::npos) break;
      // An @-statement such as "@import url(x);" ends at its ';' when no '{' comes first.
      if (s[open] == ';') {
        i = open + 1;
        continue;
      }
      // Nested braces are counted, so "@media x { p { } }" is skipped whole; with no matching '}'
      // the scan runs to the end and the loop stops.
      int depth = 0;
      std::size_t k = open;
      for (; k < s.size(); ++k) {
        if (s[k] == '{') ++depth;
        else if (s[k] == '}' && --depth == 0) break;
      }
      i = k + 1;
      continue;
    }
    // A rule body ends at the first '}' after its '{'; a body without '}' runs to the end of the
    // sheet.
    open = s.find('{', i);
    if (open == std::string_view::npos) break;
    std::size_t close = s.find('}', open);
    if (close == std::string_view::npos) close = s.size();
    std::string_view selectors = s.substr(i, open - i);
    std::vector<Declaration> decls = parseDeclarations(s.substr(open + 1, close - open - 1));
    i = close + 1;
    // A rule without declarations is skipped before its selectors are parsed.
    if (decls.empty()) continue;
    std::size_t start = 0;
    // The `<=` lets the piece after the last comma be parsed; empty pieces fail in parseSelector.
    while (start <= selectors.size() && rules.size() < maxRules) {
      std::size_t comma = selectors.find(',', start);
      if (comma == std::string_view::npos) comma = selectors.size();
      Rule r;
      if (parseSelector(trimView(selectors.substr(start, comma - start)), r.selector)) {
        r.declarations = decls;
        // Every selector of a list gets its own copy of the declarations and its own order, equal
        // to its index in `rules`.
        r.order = static_cast<int>(rules.size());
        rules.push_back(std::move(r));
      }
      start = comma + 1;
    }
  }
}

// Matches right to left. chain[0] is the element and chain[k] its k-th ancestor element; can[i]
// says the parts handled so far can end at chain[i].
bool matches(const Selector& sel, const Node& element) {
  if (sel.parts.empty() || !matchesCompound(sel.parts.back(), element)) return false;
  // positions on the ancestor chain where the selector's right part so far can stand
  std::vector<const Node*> chain;
  // The chain stops at the first node that is not an element, such as the document node.
  for (const Node* n = &element; n && n->isElement(); n = n->parent) chain.push_back(n);
  std::vector<char> can(chain.size(), 0), next(chain.size());
  can[0] = 1;
  // For example, "div p" against p inside span inside div: the chain is [p, span, div] and can is
  // [1,0,0]; the descendant step tests span (no) and then div (yes), so it matches.
  for (std::size_t p = sel.parts.size() - 1; p-- > 0;) {
    std::fill(next.begin(), next.end(), 0);
    char comb = sel.combinators[p];
    bool any = false;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (!can[i]) continue;
      if (comb == '>') {
        if (i + 1 < chain.size() && matchesCompound(sel.parts[p], *chain[i + 1]))
          next[i + 1] = any = 1;
      } else {
        for (std::size_t m = i + 1; m < chain.size(); ++m) {
          if (!next[m] && matchesCompound(sel.parts[p], *chain[m])) next[m] = any = 1;
        }
        break;  // the nearest position reaches every ancestor the others reach
      }
    }
    if (!any) return false;
    can.swap(next);
  }
  return true;
}

// For example, "#abc" repeats each digit (×17), so a = 10 gives 170 = 0xAA, and the whole colour
// is 0xAABBCC.
std::optional<std::uint32_t> parseColour(std::string_view text, bool legacy) {
  std::string s = lowerTrim(text);
  if (s.empty()) return std::nullopt;
  std::string_view v = s;
  bool hash = v[0] == '#';
  if (hash) v.remove_prefix(1);
  if ((hash || legacy) && (v.size() == 6 || v.size() == 3) && std::all_of(v.begin(), v.end(), isHex)) {
    if (v.size() == 3) {
      std::uint32_t r = hexValue(v[0]), g = hexValue(v[1]), b = hexValue(v[2]);
      return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
    }
    std::uint32_t rgb = 0;
    for (char c : v) rgb = rgb << 4 | hexValue(c);
    return rgb;
  }
  // A '#' followed by anything but 3 or 6 hex digits, such as "#GG0000", is no colour.
  if (hash) return std::nullopt;
  // Alpha is ignored. For example, "rgb(100%, 50%, 0)" gives 255, 127.5 rounded to 128, and 0,
  // which is 0xFF8000.
  if (v.substr(0, 4) == "rgb(" || v.substr(0, 5) == "rgba(") {
    std::size_t i = v.find('(') + 1;
    std::uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) {
      while (i < v.size() && (isSpace(v[i]) || v[i] == ',')) ++i;
      std::size_t used = 0;
      double n = number(v.substr(i), used);
      if (used == 0) return std::nullopt;
      i += used;
      if (i < v.size() && v[i] == '%') {
        n = n * 255 / 100;
        ++i;
      }
      int c = static_cast<int>(std::lround(std::clamp(n, 0.0, 255.0)));
      rgb = rgb << 8 | static_cast<std::uint32_t>(c);
    }
    return rgb;
  }
  if (const NamedValue* named = findColourName(v)) return named->value;
  return std::nullopt;
}

// For example, "12pt" gives 16 px, and "1.5em" with fontSize 16 gives 24 px.
std::optional<Length> parseLength(std::string_view text, int fontSize, bool bareNumbers) {
  std::string s = lowerTrim(text);
  if (s == "auto") return Length{};
  std::size_t used = 0;
  double n = number(s, used);
  if (used == 0) return std::nullopt;
  std::string_view unit = trimView(std::string_view(s).substr(used));
  double px;
  if (unit == "px") px = n;
  else if (unit == "%") return Length{Length::Unit::Percent, n};
  else if (unit == "pt") px = n * 4 / 3;
  else if (unit == "pc") px = n * 16;
  else if (unit == "in") px = n * 96;
  else if (unit == "cm") px = n * 96 / 2.54;
  else if (unit == "mm") px = n * 96 / 25.4;
  else if (unit == "em" || unit == "rem") px = n * fontSize;
  else if (unit == "ex") px = n * fontSize / 2;
  else if (unit.empty() && (bareNumbers || n == 0)) px = n;
  else if (bareNumbers) px = n;  // "100px;" and other trailing noise in attributes
  else return std::nullopt;
  // Values are clamped to ±100000 px so that later integer arithmetic stays in range.
  return Length{Length::Unit::Px, std::clamp(px, -100000.0, 100000.0)};
}

// A percentage is of `base` and is clamped to ±1000 %, so 50 % of 600 gives 300; an auto length
// gives `fallback`.
int Length::resolve(int base, int fallback) const {
  switch (unit) {
    case Unit::Px: return static_cast<int>(std::lround(value));
    case Unit::Percent: return static_cast<int>(std::lround(std::clamp(value, -1000.0, 1000.0) * base / 100));
    case Unit::Auto: break;
  }
  return fallback;
}

}  // namespace ql::html
