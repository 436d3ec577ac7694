/*
 * Lays out a parsed document as a flat list of positioned pieces (text runs, pictures,
 * backgrounds, borders, rules and list markers), plus element boxes and links. A Layouter walks
 * the tree once from the root. Inline content collects as Items in a Flow, and flushInline breaks
 * it into lines when a block-level element or the end of a container arrives. Blocks and tables
 * open an inner Flow at their own x, width and y, then write the resulting bottom and pending
 * margin back to the outer flow. Backgrounds and borders are reserved as pieces before their
 * content so that they paint underneath it; they are filled once heights are known, and run()
 * drops the ones left empty.
 */
#include "htmlview/engine/layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace ql::html {

namespace {

// The five ASCII white-space characters. Any other byte, including those of a UTF-8 no-break
// space, counts as part of a word.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Takes only the font-related fields of a style, so two nodes whose fields are equal get equal
// specs.
FontSpec fontOf(const Style& s) {
  return FontSpec{s.fontFamily, s.fontSize, s.bold, s.italic, s.underline, s.strike};
}

// Any display other than Inline and None starts a block of its own, including Table and ListItem.
bool isBlockLevel(const Style& s) {
  return s.display != Display::Inline && s.display != Display::None;
}

// Lenient integer parse: leading white space, an optional minus, then digits up to the first
// non-digit. For example "3px" gives 3, while "-", "+5" or "abc" give the fallback. Digits stop
// being read once the value reaches 1000000, so "12345678" gives 1234567 and the result always
// fits an int.
int attributeInt(const Node& n, std::string_view name, int fallback) {
  const std::string* v = n.attribute(name);
  if (!v) return fallback;
  std::size_t i = 0;
  while (i < v->size() && isSpace((*v)[i])) ++i;
  bool neg = i < v->size() && (*v)[i] == '-';
  if (neg) ++i;
  long long value = 0;
  std::size_t start = i;
  while (i < v->size() && (*v)[i] >= '0' && (*v)[i] <= '9' && value < 1000000) value = value * 10 + ((*v)[i++] - '0');
  if (i == start) return fallback;
  return static_cast<int>(neg ? -value : value);
}

// Greedy subtraction from the largest part down. For example 1994 takes m (994), cm (94), xc (4)
// and iv, giving "mcmxciv".
std::string roman(int n, bool upper) {
  static const std::pair<int, const char*> parts[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                      {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                      {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                      {1, "i"}};
  // Zero, negatives and values of 4000 or more fall back to plain decimal digits.
  if (n <= 0 || n >= 4000) return std::to_string(n);
  std::string out;
  for (const auto& [v, s] : parts) {
    while (n >= v) out += s, n -= v;
  }
  // Subtracting 32 upper-cases the letters, which is valid because the output holds only ASCII
  // lower-case letters.
  if (upper) {
    for (char& c : out) c = static_cast<char>(c - 32);
  }
  return out;
}

// Letters counted without a zero digit: 1 is a, 26 is z, 27 is aa and 28 is ab. For 28, n becomes
// 27, giving 'b' and then 1; n becomes 0, giving 'a'.
std::string alpha(int n, bool upper) {
  // A list with start set to 0 or below reaches here with such numbers; they print as decimal
  // digits.
  if (n <= 0) return std::to_string(n);
  std::string out;
  while (n > 0) {
    // Decrementing before each digit shifts the range to 0..25, which is what makes 26 come out as
    // z and not as a letter followed by a zero.
    --n;
    out.insert(out.begin(), static_cast<char>((upper ? 'A' : 'a') + n % 26));
    n /= 26;
  }
  return out;
}

}  // namespace

// True when the source, after leading white space, begins with "cid:". OR-ing with 0x20 folds the
// ASCII letters to lower case, while the colon is compared exactly.
bool isMailPartSource(std::string_view src) {
  while (!src.empty() && isSpace(src.front())) src.remove_prefix(1);
  // Also keeps the four indexes below in range.
  if (src.size() < 4) return false;
  return (src[0] | 0x20) == 'c' && (src[1] | 0x20) == 'i' && (src[2] | 0x20) == 'd' && src[3] == ':';
}

// Bullet styles give fixed UTF-8 glyphs, and the ordered styles give the number followed by a full
// stop; for example 4 in UpperRoman gives "IV.". None gives an empty string.
std::string listMarkerText(ListStyle style, int number) {
  switch (style) {
    case ListStyle::Disc: return "\xE2\x80\xA2";    // •
    case ListStyle::Circle: return "\xE2\x97\xA6";  // ◦
    case ListStyle::Square: return "\xE2\x96\xAA";  // ▪
    case ListStyle::Decimal: return std::to_string(number) + ".";
    case ListStyle::LowerAlpha: return alpha(number, false) + ".";
    case ListStyle::UpperAlpha: return alpha(number, true) + ".";
    case ListStyle::LowerRoman: return roman(number, false) + ".";
    case ListStyle::UpperRoman: return roman(number, true) + ".";
    case ListStyle::None: break;
  }
  return {};
}

// Numbers an item within its nearest ol, ul, menu or dir ancestor, with one counter per list in
// `counters`. Items that have no such ancestor all share the null key. The counter is stored as
// start - 1 so that the first item gets start. A value attribute resets the counter and later
// items continue from it: in <ol start=5>, if the second item has value=10, the items read 5, 10,
// 11.
int listItemNumber(const Node& item, std::unordered_map<const Node*, int>& counters) {
  const Node* list = item.parent;
  while (list && !list->is("ol") && !list->is("ul") && !list->is("menu") && !list->is("dir")) list = list->parent;
  auto it = counters.find(list);
  if (it == counters.end()) {
    // Only ol honours start; the other list kinds begin at 1.
    int start = list && list->is("ol") ? attributeInt(*list, "start", 1) : 1;
    it = counters.emplace(list, start - 1).first;
  }
  it->second = attributeInt(item, "value", it->second + 1);
  return it->second;
}

// The index-th box (counting from zero) whose node has this tag, in the order boxes were recorded
// during layout. The post-decrement lowers index only on a match. Returns null when fewer boxes
// match.
const ElementBox* Layout::box(std::string_view tag, std::size_t index) const {
  for (const auto& b : boxes) {
    if (b.node && b.node->is(tag) && index-- == 0) return &b;
  }
  return nullptr;
}

namespace {

// One unit of inline content waiting for line breaking: a word, a run of white space, a picture or
// a forced break. `text` views the node's text or its alt attribute, so the document must outlive
// the flow's items.
struct Item {
  enum class Kind { Word, Space, Image, Break };
  Kind kind = Kind::Word;
  std::string_view text;
  const Node* node = nullptr;
  // Index into the layout's links, or -1 outside any link.
  int link = -1;
  // For pictures, this and ascent cover the border and margins too, and descent stays 0, so the
  // outer box sits on the baseline.
  int width = 0;
  int ascent = 0, descent = 0;
  bool breakable = true;  // spaces: a line may end here
  Rect margins;           // images: x,y = left, top margin; width,height = right, bottom margin
  // Pictures: a natural size was found for the source.
  bool available = false;
  int imageWidth = 0, imageHeight = 0;
};

// A list marker prepared before its item's content. It stays pending until it is placed on the
// baseline of the first line the item emits.
struct PendingMarker {
  Piece piece;
  bool pending = false;
};

// Layout cursor of one containing block. x and width bound the content area and y is the top of
// the next line. pendingMargin is the last bottom margin not yet added to y, kept apart so it can
// collapse with the next top margin.
struct Flow {
  int x = 0, width = 0;
  int y = 0;
  int pendingMargin = 0;
  TextAlign align = TextAlign::Left;
  std::vector<Item> items;
  PendingMarker* marker = nullptr;
  // Counts both lines and non-empty blocks. While it is zero, a pending list marker can still go
  // to a nested block.
  int linesEmitted = 0;
  bool atStart = true;             // nothing placed yet
  bool absorbFirstMargin = false;  // the first block's top margin was taken by the parent
};

// Rows in order and cells with grid positions after colspan and rowspan are resolved. `columns` is
// the widest reach of any cell.
struct TableGrid {
  struct Cell {
    const Node* node;
    int row, col, colspan, rowspan;
  };
  std::vector<const Node*> rows;
  std::vector<Cell> cells;
  int columns = 0;
};

// Per-column narrowest and widest content widths, pixel widths (including the cell's border and
// padding) and percentages; 0 in fixed or percent means none was given.
struct Columns {
  std::vector<int> min, max, fixed;
  std::vector<double> percent;
};

// Holds the state of one layout run: the output being built, the link that is currently open, list
// counters and a cache of content widths.
class Layouter {
 public:
  Layouter(TextMeasure& m, const LayoutOptions& o) : m_(m), opt_(o) {}

  // The page background is the option's default, overridden by the html element's and then by the
  // body's, so the body wins when both have one.
  Layout run(const Document& doc) {
    const Node* body = findBody(*doc.root);
    out_.background = opt_.defaults.background;
    for (const Node* n : {findChild(*doc.root, "html"), body}) {
      if (n && n->style.background != kNoColour) out_.background = n->style.background;
    }
    body_ = body;
    Flow f;
    f.x = 0;
    f.width = opt_.viewportWidth;
    flowChildren(f, *doc.root);
    flushInline(f);
    // The last block's bottom margin adds to the height, but a negative one does not shrink it.
    int bottom = f.y + std::max(0, f.pendingMargin);
    out_.width = opt_.viewportWidth;
    out_.height = bottom;
    // Content wider or taller than the viewport, such as a table at its minimum width, grows the
    // layout to cover every piece.
    for (const Piece& p : out_.pieces) {
      out_.width = std::max(out_.width, p.rect.right());
      out_.height = std::max(out_.height, p.rect.bottom());
    }
    // reserved pieces that stayed empty are dropped
    out_.pieces.erase(std::remove_if(out_.pieces.begin(), out_.pieces.end(),
                                     [](const Piece& p) {
                                       return p.kind == Piece::Kind::Background && p.color == kNoColour;
                                     }),
                      out_.pieces.end());
    // Moves the result out, so each Layouter serves a single run.
    return std::move(out_);
  }

 private:
  // Direct children only; returns the first match.
  static const Node* findChild(const Node& n, std::string_view tag) {
    for (const auto& c : n.children) {
      if (c->is(tag)) return c.get();
    }
    return nullptr;
  }
  // Prefers html > body, then a body directly under the root; null when neither exists.
  static const Node* findBody(const Node& root) {
    if (const Node* html = findChild(root, "html")) {
      if (const Node* b = findChild(*html, "body")) return b;
    }
    return findChild(root, "body");
  }

  // ---- inline content ----

  void flowChildren(Flow& f, const Node& n) {
    // Children in document order. Each one either adds inline items to f, or flushes them and lays
    // itself out as a block.
    for (const auto& child : n.children) flowNode(f, *child);
  }

  // Text nodes are handled before the display check, so a text node is hidden only through a
  // hidden ancestor, whose subtree is never entered.
  void flowNode(Flow& f, const Node& n) {
    if (n.isText()) {
      addText(f, n);
      return;
    }
    const Style& s = n.style;
    if (s.display == Display::None) return;
    // A br becomes a Break item carrying its font's height, so a line holding nothing but the
    // break still has that height.
    if (n.is("br")) {
      Item it;
      it.kind = Item::Kind::Break;
      it.node = &n;
      FontMetrics fm = m_.metrics(fontOf(s));
      it.ascent = fm.ascent, it.descent = fm.descent;
      f.items.push_back(it);
      return;
    }
    // A block-level picture is flushed before and after, so it stands on a line of its own; an
    // inline one joins the current line.
    if (n.is("img")) {
      if (isBlockLevel(s)) {
        flushInline(f);
      }
      addImage(f, n);
      if (isBlockLevel(s)) flushInline(f);
      return;
    }
    // Pending inline content is placed before the block, so it ends up above it.
    if (isBlockLevel(s)) {
      flushInline(f);
      if (s.display == Display::Table) {
        layoutTable(f, n);
      } else if (n.is("hr")) {
        layoutRule(f, n);
      } else {
        layoutBlock(f, n);
      }
      return;
    }
    // An <a href> opens a new link entry, and items made inside it carry its index. The saved
    // value is restored afterwards, so text after the link is not linked. An a without href keeps
    // whatever link encloses it.
    int savedLink = link_;
    const std::string* href = n.is("a") ? n.attribute("href") : nullptr;
    if (href) {
      link_ = static_cast<int>(out_.links.size());
      out_.links.push_back({*href, {}});
    }
    flowChildren(f, n);
    link_ = savedLink;
  }

  // Builds the link's visible text: words are appended as they are, and each run of white space
  // becomes one space. There is no space at the start and never two in a row.
  void addLinkText(std::string_view text, bool space) {
    if (link_ < 0) return;
    std::string& t = out_.links[link_].text;
    if (space) {
      if (!t.empty() && t.back() != ' ') t += ' ';
    } else {
      t.append(text);
    }
  }

  // Turns a text node into items. Pre makes each line one word item. PreWrap splits each line into
  // word items and breakable space items. Other modes collapse each white-space run to one " "
  // item, which is unbreakable under NoWrap. Newlines in Pre and PreWrap become Break items.
  void addText(Flow& f, const Node& n) {
    const Style& s = n.style;
    FontSpec font = fontOf(s);
    FontMetrics fm = m_.metrics(font);
    std::string_view t = n.text;
    auto word = [&](std::string_view w) {
      Item it;
      it.kind = Item::Kind::Word;
      it.text = w;
      it.node = &n;
      it.link = link_;
      // Each word is measured on its own here; flushInline adds the widths of words that are glued
      // together.
      it.width = m_.width(font, w);
      it.ascent = fm.ascent, it.descent = fm.descent;
      f.items.push_back(it);
      addLinkText(w, false);
    };
    auto space = [&](std::string_view sp, bool breakable) {
      Item it;
      it.kind = Item::Kind::Space;
      it.text = sp;
      it.node = &n;
      it.link = link_;
      it.width = m_.width(font, sp);
      it.ascent = fm.ascent, it.descent = fm.descent;
      it.breakable = breakable;
      f.items.push_back(it);
      addLinkText(sp, true);
    };
    if (s.whiteSpace == WhiteSpace::Pre || s.whiteSpace == WhiteSpace::PreWrap) {
      std::size_t i = 0;
      // The <= lets text that ends with a newline produce its Break and then stop on an empty last
      // line. For example "a\nb" gives word a, Break, word b.
      while (i <= t.size()) {
        std::size_t nl = t.find('\n', i);
        std::size_t end = nl == std::string_view::npos ? t.size() : nl;
        std::string_view line = t.substr(i, end - i);
        // CRLF line endings lose their CR.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Under Pre the whole line, spaces included, is one word, so it is never broken.
        if (s.whiteSpace == WhiteSpace::Pre) {
          if (!line.empty()) word(line);
        } else {
          std::size_t k = 0;
          while (k < line.size()) {
            std::size_t e = k;
            bool sp = line[k] == ' ' || line[k] == '\t';
            while (e < line.size() && (line[e] == ' ' || line[e] == '\t') == sp) ++e;
            if (sp) space(line.substr(k, e - k), true);
            else word(line.substr(k, e - k));
            k = e;
          }
        }
        if (nl == std::string_view::npos) break;
        Item br;
        br.kind = Item::Kind::Break;
        br.node = &n;
        br.ascent = fm.ascent, br.descent = fm.descent;
        f.items.push_back(br);
        i = nl + 1;
      }
      return;
    }
    bool breakable = s.whiteSpace != WhiteSpace::NoWrap;
    std::size_t i = 0;
    while (i < t.size()) {
      if (isSpace(t[i])) {
        while (i < t.size() && isSpace(t[i])) ++i;
        // The check looks at the last item of the whole flow, not only of this node. So "a <b>
        // b</b>" keeps one space, and white space at the start of a block adds nothing because the
        // flow is still empty.
        bool afterSpace = !f.items.empty() && (f.items.back().kind == Item::Kind::Space ||
                                               f.items.back().kind == Item::Kind::Break);
        // A trailing space stays as an item; flushInline drops it unless content follows on the
        // same line.
        if (!f.items.empty() && !afterSpace) space(" ", breakable);
        continue;
      }
      std::size_t start = i;
      while (i < t.size() && !isSpace(t[i])) ++i;
      word(t.substr(start, i - start));
    }
  }

  // Width and height come from CSS. A percentage height is ignored, and a missing side follows the
  // natural aspect ratio. Without a natural size, a missing side takes the size of the alt text
  // (text width + 4 by the font height), or 0 when there is no alt. Each side is capped at 100000.
  void addImage(Flow& f, const Node& n) {
    const Style& s = n.style;
    Item it;
    it.kind = Item::Kind::Image;
    it.node = &n;
    it.link = link_;
    std::optional<Size> natural = naturalSize(n);
    // -1 marks a side as still unknown.
    int w = s.width.isAuto() ? -1 : std::max(0, s.width.resolve(f.width, 0));
    int h = s.height.isAuto() || s.height.unit == Length::Unit::Percent ? -1 : std::max(0, s.height.resolve(0, 0));
    if (natural) {
      // Example: natural 200x100 with a CSS width of 50 gives h = 50 * 100 / 200 = 25.
      if (w < 0 && h < 0) w = natural->width, h = natural->height;
      else if (w < 0) w = natural->height > 0 ? h * natural->width / natural->height : natural->width;
      else if (h < 0) h = natural->width > 0 ? w * natural->height / natural->width : natural->height;
    }
    const std::string* alt = n.attribute("alt");
    if (w < 0 || h < 0) {
      // no size known: the alternative text stands in a box of its own size
      FontSpec font = fontOf(s);
      FontMetrics fm = m_.metrics(font);
      int tw = alt && !alt->empty() ? m_.width(font, *alt) + 4 : 0;
      int th = alt && !alt->empty() ? fm.ascent + fm.descent : 0;
      if (w < 0) w = tw;
      if (h < 0) h = th;
    }
    w = std::min(w, 100000);
    h = std::min(h, 100000);
    it.imageWidth = w;
    it.imageHeight = h;
    it.available = natural.has_value();
    const Edges& b = s.border;
    it.margins = {s.margin.left, s.margin.top, s.margin.right, s.margin.bottom};
    it.width = w + b.left + b.right + s.margin.left + s.margin.right;
    // The ascent covers the whole outer height, so the bottom margin rests on the baseline.
    it.ascent = h + b.top + b.bottom + s.margin.top + s.margin.bottom;
    it.descent = 0;
    if (alt) it.text = *alt;
    f.items.push_back(it);
  }

  // Only cid: sources have a natural size, and only when an image source is configured. Any other
  // source is sized from CSS or its alt text.
  std::optional<Size> naturalSize(const Node& img) {
    const std::string* src = img.attribute("src");
    if (!src || !opt_.images || !isMailPartSource(*src)) return std::nullopt;
    return opt_.images->sizeOf(trimmed(*src));
  }

  static std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
  }

  // Ends the pending inline content: breaks it into lines and places them.
  void flushInline(Flow& f) {
    // Returns early without touching pendingMargin, so an empty flush does not move y.
    if (f.items.empty()) return;
    bool hasContent = std::any_of(f.items.begin(), f.items.end(),
                                  [](const Item& i) { return i.kind != Item::Kind::Space; });
    // White space alone is discarded with no margin and no line, so spaces between blocks leave no
    // empty line.
    if (!hasContent) {
      f.items.clear();
      return;
    }
    // The pending margin goes above the first line; a negative one is dropped.
    f.y += std::max(0, f.pendingMargin);
    f.pendingMargin = 0;
    std::vector<const Item*> line;
    const Item* pendingSpace = nullptr;
    int x = 0;
    std::size_t n = f.items.size();
    // Greedy line breaking over chunks. A chunk is a run of words with no space between them (such
    // as "foo<b>bar</b>"), or one picture. A chunk that does not fit ends the line before it,
    // unless the line is empty; a chunk too wide for an empty line stays there and overflows.
    for (std::size_t i = 0; i < n;) {
      const Item& it = f.items[i];
      // A break ends the line even when the line is empty, which gives a blank line of the break's
      // height.
      if (it.kind == Item::Kind::Break) {
        emitLine(f, line, &it);
        line.clear();
        pendingSpace = nullptr;
        x = 0;
        ++i;
        continue;
      }
      // A space waits until the next chunk. At the start of a line it is dropped, and one with
      // nothing after it is never placed.
      if (it.kind == Item::Kind::Space) {
        if (!line.empty()) pendingSpace = &it;
        ++i;
        continue;
      }
      // a chunk: words glued to each other, or one picture
      std::size_t end = i + 1;
      int w = it.width;
      if (it.kind == Item::Kind::Word) {
        while (end < n && f.items[end].kind == Item::Kind::Word) w += f.items[end++].width;
      }
      int sw = pendingSpace ? pendingSpace->width : 0;
      // Example: width 100, x 90, space 5 and chunk 20 give 115 > 100, so the line ends and the
      // space is dropped. An unbreakable (nowrap) space keeps the chunk on the line.
      if (!line.empty() && x + sw + w > f.width && (!pendingSpace || pendingSpace->breakable)) {
        emitLine(f, line, nullptr);
        line.clear();
        pendingSpace = nullptr;
        x = 0;
        sw = 0;
      }
      if (pendingSpace && !line.empty()) {
        line.push_back(pendingSpace);
        x += sw;
      }
      pendingSpace = nullptr;
      for (std::size_t k = i; k < end; ++k) line.push_back(&f.items[k]);
      x += w;
      i = end;
    }
    if (!line.empty()) emitLine(f, line, nullptr);
    f.items.clear();
  }

  // The line's height is the largest ascent plus the largest descent among its items. Center and
  // Right shift x by the free width, never by a negative amount; for example width 300 with
  // content 100, centred, starts 100 further right. Neighbouring words and spaces from the same
  // node and link merge into one text piece.
  void emitLine(Flow& f, const std::vector<const Item*>& line, const Item* br) {
    int ascent = 0, descent = 0, width = 0;
    for (const Item* it : line) {
      ascent = std::max(ascent, it->ascent);
      descent = std::max(descent, it->descent);
      width += it->width;
    }
    // A line made only by a break takes the break's font height.
    if (line.empty() && br) ascent = br->ascent, descent = br->descent;
    int x = f.x;
    if (f.align == TextAlign::Center) x += std::max(0, (f.width - width) / 2);
    else if (f.align == TextAlign::Right) x += std::max(0, f.width - width);
    int top = f.y;
    int baseline = top + ascent;
    // The list marker goes on the baseline of the first line that has content.
    if (f.marker && f.marker->pending && !line.empty()) {
      placeMarker(*f.marker, baseline);
    }
    Piece* last = nullptr;
    int pendingSpaceX = -1;
    const Item* pendingSpace = nullptr;
    for (const Item* it : line) {
      if (it->kind == Item::Kind::Space) {
        // A space following a piece of the same node and link just widens that piece. Otherwise it
        // is remembered so that the next word can take it in.
        if (last && last->node == it->node && last->link == it->link) {
          last->text.append(it->text);
          last->rect.width += it->width;
        } else {
          pendingSpace = it;
          pendingSpaceX = x;
        }
        x += it->width;
        continue;
      }
      // A picture ends merging, so text after it starts a new piece.
      if (it->kind == Item::Kind::Image) {
        placeImage(*it, x, baseline);
        x += it->width;
        last = nullptr;
        pendingSpace = nullptr;
        continue;
      }
      if (last && last->node == it->node && last->link == it->link) {
        last->text.append(it->text);
        last->rect.width += it->width;
      } else {
        Piece p;
        p.kind = Piece::Kind::Text;
        const Style& s = it->node->style;
        p.font = fontOf(s);
        p.color = s.color;
        p.node = it->node;
        p.link = it->link;
        p.baseline = baseline;
        int start = x;
        // The space before a word joins the word's piece when both come from the same node and
        // link; otherwise it stays unpainted but still takes up width.
        if (pendingSpace && pendingSpace->node == it->node && pendingSpace->link == it->link) {
          p.text.assign(pendingSpace->text);
          start = pendingSpaceX;
        }
        p.text.append(it->text);
        // The top is the baseline minus the item's own ascent, so smaller text on a tall line sits
        // lower than the line's top.
        p.rect = {start, baseline - it->ascent, x + it->width - start, it->ascent + it->descent};
        out_.pieces.push_back(std::move(p));
        last = &out_.pieces.back();
      }
      pendingSpace = nullptr;
      x += it->width;
    }
    f.y = top + ascent + descent;
    ++f.linesEmitted;
    f.atStart = false;
  }

  // The border box starts after the left margin, and its bottom lies one bottom margin above the
  // baseline. The border piece is pushed before the picture so the picture paints over it. Inside
  // a link the border takes the text colour.
  void placeImage(const Item& it, int x, int baseline) {
    const Node& n = *it.node;
    const Edges& b = n.style.border;
    int outerH = it.imageHeight + b.top + b.bottom;
    Rect box{x + it.margins.x, baseline - it.margins.height - outerH,
             it.imageWidth + b.left + b.right, outerH};
    if (b.top + b.right + b.bottom + b.left > 0) {
      Piece border;
      border.kind = Piece::Kind::Border;
      border.rect = box;
      border.borderWidths = b;
      border.color = it.link >= 0 ? n.style.color : n.style.borderColor;
      border.node = &n;
      border.link = it.link;
      out_.pieces.push_back(std::move(border));
    }
    Piece p;
    p.kind = Piece::Kind::Image;
    p.rect = {box.x + b.left, box.y + b.top, it.imageWidth, it.imageHeight};
    p.node = &n;
    p.link = it.link;
    p.text.assign(it.text);
    if (const std::string* src = n.attribute("src")) p.source = *src;
    p.available = it.available;
    out_.pieces.push_back(std::move(p));
    out_.boxes.push_back({&n, box});
  }

  // The rect's x was fixed when the marker was made. The rect's height is the font's ascent plus
  // descent, so its bottom sits one descent below the baseline. A copy of the piece is pushed.
  void placeMarker(PendingMarker& m, int baseline) {
    m.pending = false;
    m.piece.baseline = baseline;
    m.piece.rect.y = baseline - m.piece.rect.height + m_.metrics(m.piece.font).descent;
    out_.pieces.push_back(m.piece);
  }

  // ---- blocks ----

  static int collapse(int a, int b) {
    if (a >= 0 && b >= 0) return std::max(a, b);
    if (a < 0 && b < 0) return std::min(a, b);
    return a + b;
  }

  // Pushes a colourless placeholder, so that it paints before the content pushed after it, and
  // returns its index. A Border request is stored as a Background until fillBorder fills it, so
  // run() removes one that stays unfilled.
  std::size_t reserve(const Node& n, Piece::Kind kind) {
    Piece p;
    p.kind = kind;
    p.node = &n;
    p.color = kNoColour;
    if (kind == Piece::Kind::Border) p.kind = Piece::Kind::Background;  // empty until filled
    out_.pieces.push_back(std::move(p));
    return out_.pieces.size() - 1;
  }

  void fillBackground(std::size_t index, const Style& s, const Rect& r) {
    Piece& p = out_.pieces[index];
    p.rect = r;
    // A kNoColour background leaves the placeholder to be removed by run().
    p.color = s.background;
  }

  void fillBorder(std::size_t index, const Style& s, const Rect& r) {
    const Edges& b = s.border;
    // Without any border width the placeholder stays an empty background and is removed by run().
    if (b.top + b.right + b.bottom + b.left == 0) return;
    Piece& p = out_.pieces[index];
    p.kind = Piece::Kind::Border;
    p.rect = r;
    p.borderWidths = b;
    p.color = s.borderColor;
  }

  // The border-box width of a block in `avail` pixels, and its left offset.
  std::pair<int, int> blockWidth(const Style& s, int avail) {
    // chrome is the horizontal border plus padding. An auto width fills avail minus the margins; a
    // given width is the content width plus chrome. Example: avail 600, width 400px, border 1 and
    // padding 10 give 422, and with both margins auto the offset is (600 - 422) / 2 = 89.
    const Edges &m = s.margin, &b = s.border, &p = s.padding;
    int chrome = b.left + b.right + p.left + p.right;
    int width = avail - m.left - m.right;
    bool given = !s.width.isAuto();
    if (given) width = std::max(0, s.width.resolve(avail, 0)) + chrome;
    if (!s.maxWidth.isAuto()) {
      int max = std::max(0, s.maxWidth.resolve(avail, 0)) + chrome;
      // A max-width that takes effect counts as a given width, so auto margins can then centre the
      // block.
      if (width > max) width = max, given = true;
    }
    // The width is never below chrome, even when the margins are wider than avail.
    width = std::max(width, chrome);
    int offset = m.left;
    // Auto margins act only on a given width: auto on both sides centres the block, and auto on
    // the left alone pushes it against the right margin.
    if (given && s.marginLeftAuto) {
      int free = avail - width - (s.marginRightAuto ? 0 : m.right);
      offset = s.marginRightAuto ? std::max(0, free / 2) : std::max(0, free);
    }
    return {width, offset};
  }

  // The first block-level element of a container's content, looking through inline elements;
  // null when text or a picture comes first.
  static const Node* firstBlock(const Node& n) {
    for (const auto& cp : n.children) {
      const Node& c = *cp;
      if (c.isText()) {
        // White-space-only text is skipped unless its white space is preserved.
        bool blank = std::all_of(c.text.begin(), c.text.end(), isSpace);
        if (blank && c.style.whiteSpace != WhiteSpace::Pre && c.style.whiteSpace != WhiteSpace::PreWrap) continue;
        return nullptr;
      }
      if (c.style.display == Display::None) continue;
      if (c.is("br") || c.is("img")) return nullptr;
      if (isBlockLevel(c.style)) return &c;
      // An inline element with a block inside passes that block on. An inline element with content
      // but no block stops the search, and an empty one is skipped.
      if (const Node* inner = firstBlock(c)) return inner;
      if (!c.children.empty()) return nullptr;
    }
    return nullptr;
  }

  // A block's top margin joined with those of its first children, as far as no border or
  // padding separates them.
  static int leadingMargin(const Node& n) {
    const Style& s = n.style;
    int margin = s.margin.top;
    // Only Block and ListItem boxes take in their children's margins; a table's own top margin
    // stands alone.
    if (s.display != Display::Block && s.display != Display::ListItem) return margin;
    if (s.border.top != 0 || s.padding.top != 0) return margin;
    // Example: a div with a top margin of 10 whose first child is a p with 16 gives 16, and the
    // div moves down by 16.
    if (const Node* first = firstBlock(n)) margin = collapse(margin, leadingMargin(*first));
    return margin;
  }

  // Moves the flow to the top of a block with the given top margin.
  static void startBlock(Flow& f, int marginTop) {
    // The first block of a container whose top margin went into the parent's leadingMargin, or the
    // first block in a table cell, adds no top margin of its own.
    if (f.absorbFirstMargin && f.atStart) marginTop = 0;
    // The margin joins the previous sibling's bottom margin; for example 20 pending and 10 give y
    // += 20.
    f.y += collapse(f.pendingMargin, marginTop);
    f.pendingMargin = 0;
    f.atStart = false;
  }

  // The block's background, border and box are reserved before its content, so they lie beneath
  // it. The content flows in its own inner Flow, and the height is taken from where that flow
  // ended.
  void layoutBlock(Flow& f, const Node& n) {
    const Style& s = n.style;
    const Edges &m = s.margin, &b = s.border, &p = s.padding;
    startBlock(f, leadingMargin(n));
    auto [width, offset] = blockWidth(s, f.width);
    int x = f.x + offset;
    // The body's background is not painted as a block; run() uses it for the whole page.
    bool paintBackground = &n != body_;
    std::size_t bg = reserve(n, Piece::Kind::Background);
    std::size_t border = reserve(n, Piece::Kind::Border);
    std::size_t boxIndex = out_.boxes.size();
    out_.boxes.push_back({&n, {}});

    Flow inner;
    inner.x = x + b.left + p.left;
    inner.width = std::max(0, width - b.left - b.right - p.left - p.right);
    inner.y = f.y + b.top + p.top;
    inner.align = s.textAlign;
    inner.absorbFirstMargin = b.top == 0 && p.top == 0;
    // A list marker still pending when no line has been emitted passes to a nested first block, so
    // it lines up with that block's first line.
    inner.marker = f.marker && f.marker->pending && f.linesEmitted == 0 ? f.marker : nullptr;
    PendingMarker marker;
    // The marker sits left of the content edge by its own width plus one space.
    if (s.display == Display::ListItem && s.listStyle != ListStyle::None) {
      int number = listItemNumber(n, counters_);
      marker.piece.kind = Piece::Kind::Marker;
      marker.piece.font = fontOf(s);
      marker.piece.font.underline = marker.piece.font.strike = false;
      marker.piece.color = s.color;
      marker.piece.text = listMarkerText(s.listStyle, number);
      marker.piece.node = &n;
      FontMetrics fm = m_.metrics(marker.piece.font);
      int mw = m_.width(marker.piece.font, marker.piece.text);
      int gap = m_.width(marker.piece.font, " ");
      marker.piece.rect = {inner.x - mw - gap, 0, mw, fm.ascent + fm.descent};
      marker.pending = true;
      inner.marker = &marker;
    } else if (s.display == Display::ListItem) {
      listItemNumber(n, counters_);
    }
    flowChildren(inner, n);
    flushInline(inner);
    // When no line took the marker (an empty item, or one that begins with a table), it goes where
    // the first baseline of the content box would be.
    if (marker.pending) placeMarker(marker, f.y + b.top + p.top + m_.metrics(marker.piece.font).ascent);
    int contentTop = f.y + b.top + p.top;
    // the last block's bottom margin joins this block's, unless a border or padding is between
    bool joinBottom = b.bottom == 0 && p.bottom == 0 && s.height.isAuto();
    // When the bottom margin is not joined, the last child's pending margin stays inside the box;
    // a negative one is ignored.
    int contentHeight = inner.y + (joinBottom ? 0 : std::max(0, inner.pendingMargin)) - contentTop;
    // A px height is only a minimum, so taller content still grows the box; other units are
    // ignored here.
    if (!s.height.isAuto() && s.height.unit == Length::Unit::Px)
      contentHeight = std::max(contentHeight, static_cast<int>(s.height.value) );
    Rect box{x, f.y, width, b.top + p.top + contentHeight + p.bottom + b.bottom};
    if (paintBackground) fillBackground(bg, s, box);
    fillBorder(border, s, box);
    out_.boxes[boxIndex].border = box;
    f.y = box.bottom();
    f.pendingMargin = joinBottom ? collapse(m.bottom, inner.pendingMargin) : m.bottom;
    // Counting the block makes later siblings in an enclosing list item see a line, so they no
    // longer take its marker.
    if (inner.linesEmitted > 0 || box.height > 0) ++f.linesEmitted;
  }

  // An hr becomes one Rule piece whose height is its top and bottom border, or its px height when
  // that is larger. It is coloured by its background, or else by its border colour.
  void layoutRule(Flow& f, const Node& n) {
    const Style& s = n.style;
    startBlock(f, s.margin.top);
    auto [width, offset] = blockWidth(s, f.width);
    int height = s.border.top + s.border.bottom;
    if (!s.height.isAuto() && s.height.unit == Length::Unit::Px)
      height = std::max(height, static_cast<int>(s.height.value));
    Piece p;
    p.kind = Piece::Kind::Rule;
    p.rect = {f.x + offset, f.y, width, height};
    p.color = s.background != kNoColour ? s.background : s.borderColor;
    p.node = &n;
    out_.pieces.push_back(p);
    out_.boxes.push_back({&n, p.rect});
    f.y += height;
    f.pendingMargin = s.margin.bottom;
  }

  // ---- widths of content ----

  struct Widths {
    int min = 0, max = 0;
  };

  // The narrowest width that avoids overflow (min) and the widest width without wrapping (max) of
  // a node's content. Results are cached per node for the run.
  Widths intrinsic(const Node& n) {
    auto it = intrinsic_.find(&n);
    if (it != intrinsic_.end()) return it->second;
    Widths w;
    int line = 0;
    inlineWidths(n, w, line);
    w.max = std::max(w.max, line);
    intrinsic_[&n] = w;
    return w;
  }

  // Adds the widths of the children of `n`; `line` is the width of the open line.
  void inlineWidths(const Node& n, Widths& w, int& line) {
    // line is the width of the inline line still open, and each block, br or end of the content
    // closes it into w.max.
    for (const auto& cp : n.children) {
      const Node& c = *cp;
      if (c.isText()) {
        textWidths(c, w, line);
        continue;
      }
      const Style& s = c.style;
      if (s.display == Display::None) continue;
      if (c.is("br")) {
        w.max = std::max(w.max, line);
        line = 0;
        continue;
      }
      // A picture never breaks, so its whole width counts toward min and extends the open line.
      if (c.is("img")) {
        int iw = imageWidth(c);
        w.min = std::max(w.min, iw);
        line += iw;
        continue;
      }
      if (!isBlockLevel(s)) {
        inlineWidths(c, w, line);
        continue;
      }
      // A block child closes the open line. It contributes its own widths plus chrome and its
      // non-negative margins. A px width sets both its min and max to at least that width; for
      // example a 300px div with content min 50 and max 800 counts as 300 for both.
      w.max = std::max(w.max, line);
      line = 0;
      Widths inner = s.display == Display::Table ? tableWidths(c) : intrinsic(c);
      const Edges &m = s.margin, &b = s.border, &p = s.padding;
      int chrome = b.left + b.right + p.left + p.right;
      int margins = std::max(0, m.left) + std::max(0, m.right);
      if (s.display != Display::Table && !s.width.isAuto() && s.width.unit == Length::Unit::Px) {
        int fixed = std::max(0, static_cast<int>(s.width.value));
        inner.max = std::max(inner.min, fixed);
        inner.min = std::max(inner.min, fixed);
      }
      // A table's widths already include its border, padding and spacing.
      if (s.display == Display::Table) chrome = 0;  // the table's widths hold its borders
      w.min = std::max(w.min, inner.min + chrome + margins);
      w.max = std::max(w.max, inner.max + chrome + margins);
    }
  }

  void textWidths(const Node& c, Widths& w, int& line) {
    const Style& s = c.style;
    FontSpec font = fontOf(s);
    std::string_view t = c.text;
    // Pre text is measured line by line and NoWrap text as one string, each added to the open
    // line. Every segment extends min, since such text never wraps.
    if (s.whiteSpace == WhiteSpace::Pre || s.whiteSpace == WhiteSpace::NoWrap) {
      std::size_t i = 0;
      while (i <= t.size()) {
        std::size_t nl = s.whiteSpace == WhiteSpace::Pre ? t.find('\n', i) : std::string_view::npos;
        std::size_t end = nl == std::string_view::npos ? t.size() : nl;
        std::string_view piece = t.substr(i, end - i);
        line += m_.width(font, piece);
        w.min = std::max(w.min, line);
        if (nl == std::string_view::npos) break;
        w.max = std::max(w.max, line);
        line = 0;
        i = nl + 1;
      }
      return;
    }
    // Normal text: each white-space run adds one space width to the open line, and min becomes the
    // widest single word.
    int space = -1;
    std::size_t i = 0;
    bool glued = line > 0;  // a word right after other inline content continues it
    int run = 0;
    while (i < t.size()) {
      if (isSpace(t[i])) {
        while (i < t.size() && isSpace(t[i])) ++i;
        // The space width is measured once per text node, on first use.
        if (space < 0) space = m_.width(font, " ");
        line += space;
        glued = false;
        run = 0;
        continue;
      }
      std::size_t start = i;
      while (i < t.size() && !isSpace(t[i])) ++i;
      int ww = m_.width(font, t.substr(start, i - start));
      run = glued ? run + ww : ww;
      line += ww;
      w.min = std::max(w.min, run);
    }
  }

  // Follows addImage's sizing. A px width plus the horizontal border and margins; a non-px given
  // width counts only those extras. A natural size is scaled by a px height (natural 200x100 at
  // height 50 gives 100). Failing that, the alt text width + 4 is used.
  int imageWidth(const Node& n) {
    const Style& s = n.style;
    int extra = s.border.left + s.border.right + s.margin.left + s.margin.right;
    if (!s.width.isAuto()) return s.width.unit == Length::Unit::Px ? static_cast<int>(s.width.value) + extra : extra;
    {
      if (auto size = naturalSize(n)) {
        if (!s.height.isAuto() && s.height.unit == Length::Unit::Px && size->height > 0)
          return static_cast<int>(s.height.value) * size->width / size->height + extra;
        return size->width + extra;
      }
    }
    const std::string* alt = n.attribute("alt");
    return alt && !alt->empty() ? m_.width(fontOf(s), *alt) + 4 + extra : extra;
  }

  // ---- tables ----

  TableGrid grid(const Node& table) {
    // Cells are placed left to right, each in the next column that no rowspan from above still
    // covers. busyUntil[col] holds the first row that is free again. Example: a row-0 cell with
    // rowspan 2 at column 0 sets busyUntil[0] = 2, so row 1's first cell goes to column 1.
    TableGrid g;
    // rows directly in the table and in its sections, in document order
    std::vector<const Node*> ordered;
    for (const auto& c : table.children) {
      if (c->is("tr")) ordered.push_back(c.get());
      else if ((c->is("tbody") || c->is("thead") || c->is("tfoot")) && c->style.display != Display::None) {
        for (const auto& r : c->children) {
          if (r->is("tr")) ordered.push_back(r.get());
        }
      }
    }
    std::erase_if(ordered, [](const Node* r) { return r->style.display == Display::None; });
    g.rows = std::move(ordered);
    constexpr int kMaxColumns = 1000;
    std::vector<int> busyUntil;
    int rowCount = static_cast<int>(g.rows.size());
    for (int r = 0; r < rowCount; ++r) {
      int col = 0;
      for (const auto& c : g.rows[r]->children) {
        if (!(c->is("td") || c->is("th")) || c->style.display == Display::None) continue;
        while (col < static_cast<int>(busyUntil.size()) && busyUntil[col] > r) ++col;
        // Cells past the column cap are dropped from the row.
        if (col >= kMaxColumns) break;
        // The colspan is at least 1 and no more than the columns left under the cap.
        int colspan = std::clamp(attributeInt(*c, "colspan", 1), 1, kMaxColumns - col);
        int rowspan = attributeInt(*c, "rowspan", 1);
        // A rowspan of 0, a negative one, or one past the last row spans to the last row; for
        // example with 4 rows, rowspan 9 at row 1 gives 3.
        if (rowspan <= 0 || rowspan > rowCount - r) rowspan = rowspan == 1 ? 1 : std::max(1, rowCount - r);
        if (static_cast<int>(busyUntil.size()) < col + colspan) busyUntil.resize(col + colspan, 0);
        for (int k = col; k < col + colspan; ++k) busyUntil[k] = r + rowspan;
        g.cells.push_back({c.get(), r, col, colspan, rowspan});
        col += colspan;
      }
    }
    g.columns = static_cast<int>(busyUntil.size());
    return g;
  }

  // Horizontal border and padding plus the spacing around and between columns: n columns have n +
  // 1 gaps, so 3 columns with spacing 2 add 8.
  int tableChrome(const Style& s, int columns) {
    return s.border.left + s.border.right + s.padding.left + s.padding.right + s.cellSpacing * (columns + 1);
  }

  // Content widths plus the cell's border and padding. A nowrap cell's min is raised to its max,
  // so it never wraps.
  Widths cellWidths(const Node& cell) {
    const Style& s = cell.style;
    Widths w = intrinsic(cell);
    int chrome = s.border.left + s.border.right + s.padding.left + s.padding.right;
    if (s.whiteSpace == WhiteSpace::NoWrap) w.min = w.max;
    w.min += chrome;
    w.max += chrome;
    return w;
  }

  Columns columns(const TableGrid& g) {
    Columns c;
    c.min.assign(g.columns, 0);
    c.max.assign(g.columns, 0);
    c.fixed.assign(g.columns, 0);
    c.percent.assign(g.columns, 0);
    // single cells first, then those that span columns share out what the columns lack
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& cell : g.cells) {
        if ((cell.colspan == 1) != (pass == 0)) continue;
        Widths w = cellWidths(*cell.node);
        const Length& width = cell.node->style.width;
        if (cell.colspan == 1) {
          int i = cell.col;
          c.min[i] = std::max(c.min[i], w.min);
          c.max[i] = std::max(c.max[i], w.max);
          // a cell's width is that of its content, as in browsers: its padding and border come on top
          const Style& cs = cell.node->style;
          int chrome = cs.border.left + cs.border.right + cs.padding.left + cs.padding.right;
          // The px width is the content width, so the cell's border and padding are added to it.
          if (width.unit == Length::Unit::Px) c.fixed[i] = std::max(c.fixed[i], static_cast<int>(width.value) + chrome);
          if (width.unit == Length::Unit::Percent) c.percent[i] = std::max(c.percent[i], std::min(100.0, width.value));
          continue;
        }
        // A spanning cell whose widths exceed the sum of its columns shares the lack out in
        // proportion to the columns' current widths, or evenly when they are all 0. Example:
        // columns with min 30 and 10 and a cell with min 60 give a lack of 20, shared as 15 and 5,
        // so the columns become 45 and 15. The rounding remainder goes to the last column.
        int sumMin = 0, sumMax = 0;
        for (int k = cell.col; k < cell.col + cell.colspan; ++k) sumMin += c.min[k], sumMax += c.max[k];
        auto share = [&](std::vector<int>& v, int deficit, int total) {
          int given = 0;
          for (int k = cell.col; k < cell.col + cell.colspan; ++k) {
            int part = total > 0 ? static_cast<int>(static_cast<long long>(deficit) * v[k] / total)
                                 : deficit / cell.colspan;
            v[k] += part;
            given += part;
          }
          v[cell.col + cell.colspan - 1] += deficit - given;
        };
        if (w.min > sumMin) share(c.min, w.min - sumMin, sumMin);
        if (w.max > sumMax) share(c.max, w.max - sumMax, sumMax);
      }
    }
    // max is never below min, and a px width replaces max, but not below min.
    for (int i = 0; i < g.columns; ++i) {
      c.max[i] = std::max(c.max[i], c.min[i]);
      if (c.fixed[i] > 0) c.max[i] = std::max(c.min[i], c.fixed[i]);
    }
    return c;
  }

  // Column widths summed, plus the table's chrome. A px table width sets both min and max to the
  // larger of it and the content min; for example min 200, max 500 and width 300 give 300 for
  // both. Cached like intrinsic().
  Widths tableWidths(const Node& table) {
    auto it = intrinsic_.find(&table);
    if (it != intrinsic_.end()) return it->second;
    TableGrid g = grid(table);
    Columns c = columns(g);
    Widths w;
    for (int i = 0; i < g.columns; ++i) w.min += c.min[i], w.max += c.max[i];
    int chrome = tableChrome(table.style, g.columns);
    w.min += chrome;
    w.max += chrome;
    const Length& tw = table.style.width;
    if (tw.unit == Length::Unit::Px) w.max = std::max(w.min, static_cast<int>(tw.value));
    if (tw.unit == Length::Unit::Px && static_cast<int>(tw.value) > w.min) w.min = std::max(w.min, static_cast<int>(tw.value));
    intrinsic_[&table] = w;
    return w;
  }

  // Widths of the columns sharing `target` pixels: each gets at least its narrowest, and what
  // is left over goes to the columns without a given width, by their widest.
  std::vector<int> columnWidths(const Columns& c, int target) {
    // Each column prefers its max, or its px width, or its percentage of the target, but never
    // less than its min; for example 25% of 800 gives 200.
    std::size_t n = c.min.size();
    std::vector<int> prefer(n), width(n);
    long long sumMin = 0, sumPrefer = 0;
    for (std::size_t i = 0; i < n; ++i) {
      int pref = c.max[i];
      if (c.fixed[i] > 0) pref = std::max(c.min[i], c.fixed[i]);
      if (c.percent[i] > 0) pref = std::max(c.min[i], static_cast<int>(c.percent[i] * target / 100));
      prefer[i] = pref;
      sumMin += c.min[i];
      sumPrefer += pref;
    }
    // Example: target 500 with preferences 100 (auto), 200 (px) and 100 (auto) leaves 100 over, so
    // the auto columns get 50 each, giving 150, 200 and 150.
    if (target >= sumPrefer) {
      width = prefer;
      long long extra = target - sumPrefer;
      if (extra > 0) {
        // the extra goes to the auto columns, by their widths; without any, to all
        std::vector<std::size_t> takers;
        long long weight = 0;
        for (std::size_t i = 0; i < n; ++i) {
          if (c.fixed[i] == 0 && c.percent[i] == 0) takers.push_back(i), weight += prefer[i];
        }
        if (takers.empty()) {
          for (std::size_t i = 0; i < n; ++i) takers.push_back(i), weight += prefer[i];
        }
        long long given = 0;
        for (std::size_t i : takers) {
          long long part = weight > 0 ? extra * prefer[i] / weight : extra / static_cast<long long>(takers.size());
          width[i] += static_cast<int>(part);
          given += part;
        }
        // The rounding remainder goes to the last column that takes a share.
        if (!takers.empty()) width[takers.back()] += static_cast<int>(extra - given);
      }
    } else {
      // not room for every preferred width: from the narrowest, the columns with a percentage
      // grow first, then those with a width in pixels, then the others, as browsers share it
      width = c.min;
      // When the target is below the sum of the minimums, every column stays at its min and the
      // table overflows.
      long long room = std::max<long long>(0, target - sumMin);
      // Each stage grows its columns toward their preference in proportion to how far short they
      // are, up to the room left. Example: room 30, with a percentage column short by 40 and
      // another short by 20, gives 20 and 10.
      for (int stage = 0; stage < 3 && room > 0; ++stage) {
        std::vector<std::size_t> members;
        long long span = 0;
        for (std::size_t i = 0; i < n; ++i) {
          int kind = c.percent[i] > 0 ? 0 : c.fixed[i] > 0 ? 1 : 2;
          if (kind != stage || prefer[i] <= c.min[i]) continue;
          members.push_back(i);
          span += prefer[i] - c.min[i];
        }
        if (members.empty()) continue;
        long long share = std::min(room, span), given = 0;
        for (std::size_t i : members) {
          long long part = share * (prefer[i] - c.min[i]) / span;
          width[i] += static_cast<int>(part);
          given += part;
        }
        width[members.back()] += static_cast<int>(share - given);
        room -= share;
      }
    }
    return width;
  }

  // Picks the table's width, shares it among the columns and places the table. It then lays out
  // captions and then the rows, each cell in its own Flow. Backgrounds, borders and vertical
  // alignment are applied only once all row heights are known.
  void layoutTable(Flow& f, const Node& table) {
    const Style& s = table.style;
    startBlock(f, s.margin.top);
    TableGrid g = grid(table);
    Columns c = columns(g);
    int chrome = tableChrome(s, g.columns);
    int avail = std::max(0, f.width - s.margin.left - s.margin.right);
    Widths tw = tableWidths(table);
    bool given = !s.width.isAuto();
    int width;
    // A given width resolves against the available width but is never below the content min; for
    // example 50% of 600 gives 300.
    if (given) width = std::max(tw.min, s.width.resolve(avail, avail));
    else width = std::clamp(tw.max, tw.min, std::max(tw.min, avail));
    if (!s.maxWidth.isAuto()) width = std::max(tw.min, std::min(width, s.maxWidth.resolve(avail, width)));
    std::vector<int> colW = columnWidths(c, std::max(0, width - chrome));
    int x = f.x + s.margin.left;
    // A table is centred by auto margins on both sides or by its container's text-align: center.
    bool centred = (s.marginLeftAuto && s.marginRightAuto) || f.align == TextAlign::Center;
    if (centred) x = f.x + std::max(0, (f.width - width) / 2);
    else if (s.marginLeftAuto) x = f.x + std::max(0, f.width - width - s.margin.right);

    // Reserved before the rows and cells, so the table's background lies under theirs.
    std::size_t bg = reserve(table, Piece::Kind::Background);
    std::size_t border = reserve(table, Piece::Kind::Border);
    std::size_t boxIndex = out_.boxes.size();
    out_.boxes.push_back({&table, {}});
    int top = f.y;
    int sp = s.cellSpacing;
    int innerX = x + s.border.left + s.padding.left;
    // colX[i] is the left edge of column i, and colX[n] is the right edge plus one spacing. For
    // example, spacing 2, widths 100 and 50 and innerX 10 give 12, 114 and 166.
    std::vector<int> colX(g.columns + 1);
    colX[0] = innerX + sp;
    for (int i = 0; i < g.columns; ++i) colX[i + 1] = colX[i] + colW[i] + sp;

    int y = top + s.border.top + s.padding.top;
    // caption above the rows
    for (const auto& ch : table.children) {
      if (ch->is("caption") && ch->style.display != Display::None) {
        Flow cf;
        cf.x = x;
        cf.width = width;
        cf.y = y;
        layoutBlock(cf, *ch);
        y = cf.y;
      }
    }
    y += sp;
    int rows = static_cast<int>(g.rows.size());
    std::vector<int> rowTop(rows), rowHeight(rows, 0);
    std::vector<std::size_t> rowBackground(rows);
    struct Placed {
      std::size_t cell, bg, border, pieceEnd, box, boxEnd;
      int height;
    };
    std::vector<Placed> placed;
    std::size_t next = 0;
    for (int r = 0; r < rows; ++r) {
      rowTop[r] = y;
      // Each row's background is reserved before its cells, so the cells paint over it.
      rowBackground[r] = reserve(*g.rows[r], Piece::Kind::Background);
      const Style& rs = g.rows[r]->style;
      if (!rs.height.isAuto() && rs.height.unit == Length::Unit::Px) rowHeight[r] = static_cast<int>(rs.height.value);
      // Cells are stored row by row, so this walk picks up exactly the cells of row r.
      for (; next < g.cells.size() && g.cells[next].row == r; ++next) {
        const auto& cell = g.cells[next];
        const Style& cs = cell.node->style;
        int cx = colX[cell.col];
        // A cell spanning several columns also covers the spacing between them.
        int cw = colX[cell.col + cell.colspan] - sp - cx;
        Placed p;
        p.cell = next;
        p.bg = reserve(*cell.node, Piece::Kind::Background);
        p.border = reserve(*cell.node, Piece::Kind::Border);
        p.box = out_.boxes.size();
        out_.boxes.push_back({cell.node, {cx, y, cw, 0}});
        Flow inner;
        inner.x = cx + cs.border.left + cs.padding.left;
        inner.width = std::max(0, cw - cs.border.left - cs.border.right - cs.padding.left - cs.padding.right);
        inner.y = y + cs.border.top + cs.padding.top;
        inner.align = cs.textAlign;
        // as browsers do with mail's transitional HTML: the first and last margins inside a
        // cell are dropped
        inner.absorbFirstMargin = true;
        flowChildren(inner, *cell.node);
        flushInline(inner);
        // Measured from inner.y, so the last pending margin inside the cell does not count.
        int h = inner.y - y + cs.padding.bottom + cs.border.bottom;
        if (!cs.height.isAuto() && cs.height.unit == Length::Unit::Px) h = std::max(h, static_cast<int>(cs.height.value));
        p.height = h;
        // These mark the end of the pieces and boxes this cell produced, which vertical alignment
        // shifts later.
        p.pieceEnd = out_.pieces.size();
        p.boxEnd = out_.boxes.size();
        placed.push_back(p);
        if (cell.rowspan == 1) rowHeight[r] = std::max(rowHeight[r], h);
      }
      // cells spanning rows that end here get the height they still need
      for (const Placed& p : placed) {
        const auto& cell = g.cells[p.cell];
        if (cell.rowspan > 1 && cell.row + cell.rowspan - 1 == r) {
          int have = rowTop[r] - rowTop[cell.row];
          rowHeight[r] = std::max(rowHeight[r], p.height - have);
        }
      }
      y += rowHeight[r] + sp;
    }
    int innerWidth = colX[g.columns] - innerX;
    for (int r = 0; r < rows; ++r) {
      // Row backgrounds span the width inside the outer cell spacing.
      fillBackground(rowBackground[r], g.rows[r]->style, {innerX + sp, rowTop[r], std::max(0, innerWidth - 2 * sp), rowHeight[r]});
    }
    for (const Placed& p : placed) {
      const auto& cell = g.cells[p.cell];
      const Style& cs = cell.node->style;
      int last = cell.row + cell.rowspan - 1;
      // A cell is as tall as all the rows it spans, together with the spacing between them.
      int height = rowTop[last] + rowHeight[last] - rowTop[cell.row];
      int shift = 0;
      if (cs.verticalAlign == VerticalAlign::Middle) shift = (height - p.height) / 2;
      else if (cs.verticalAlign == VerticalAlign::Bottom) shift = height - p.height;
      // Only the content after the cell's two reservations and its own box moves, so its
      // background and border stay at the top of the rows. Example: a 60-pixel span with 20 pixels
      // of content, aligned middle, shifts by 20.
      if (shift > 0) {
        for (std::size_t k = p.border + 1; k < p.pieceEnd; ++k) {
          out_.pieces[k].rect.y += shift;
          out_.pieces[k].baseline += shift;
        }
        for (std::size_t k = p.box + 1; k < p.boxEnd; ++k) out_.boxes[k].border.y += shift;
      }
      Rect box = out_.boxes[p.box].border;
      box.height = height;
      out_.boxes[p.box].border = box;
      fillBackground(p.bg, cs, box);
      fillBorder(p.border, cs, box);
    }
    int height = y - top + s.padding.bottom + s.border.bottom;
    if (!s.height.isAuto() && s.height.unit == Length::Unit::Px) height = std::max(height, static_cast<int>(s.height.value));
    Rect box{x, top, innerWidth + s.padding.left + s.padding.right + s.border.left + s.border.right, height};
    // The box is never narrower than the chosen width, even when the columns add up to less.
    box.width = std::max(box.width, width);
    fillBackground(bg, s, box);
    fillBorder(border, s, box);
    out_.boxes[boxIndex].border = box;
    f.y = box.bottom();
    f.pendingMargin = s.margin.bottom;
    // A table counts as a line, so a pending list marker of an enclosing item is no longer passed
    // on after it.
    ++f.linesEmitted;
  }

  TextMeasure& m_;
  const LayoutOptions& opt_;
  Layout out_;
  const Node* body_ = nullptr;
  // Index into out_.links of the link being laid out, or -1.
  int link_ = -1;
  // The last number given in each list, keyed by the list element.
  std::unordered_map<const Node*, int> counters_;
  // Cached content widths per node, shared by intrinsic() and tableWidths().
  std::unordered_map<const Node*, Widths> intrinsic_;
};

}  // namespace

// A fresh Layouter for each call, so counters and cached widths never carry over from one document
// to the next.
Layout layoutDocument(const Document& document, TextMeasure& measure, const LayoutOptions& options) {
  return Layouter(measure, options).run(document);
}

}  // namespace ql::html
