/*
 * Turns HTML text into a Document tree the way browsers repair broken markup. parseHtml scans the
 * input for '<', decodes character references in text through appendDecoded, reads tags with
 * readTag and hands text, start tags and end tags to TreeBuilder. TreeBuilder keeps the stack of
 * open elements (with a set mirroring it) and a list of active formatting elements, in which null
 * entries mark the bounds of cells and captions. It implies html, body, tbody and tr where they
 * are left out, and moves stray content in tables to before the table. The node and depth limits
 * set the document's truncated flag. The content of style, script and other raw-text elements is
 * not tokenized: parseHtml passes it whole to rawText.
 */
#include "htmlview/engine/parser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_set>

#include "base/ansi.h"
#include "htmlview/engine/charset.h"
#include "htmlview/engine/tables.h"

namespace ql::html {

namespace {

// The HTML space characters; vertical tab is not among them, unlike std::isspace.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isAlpha(c) || (c >= '0' && c <= '9'); }
// ASCII only and locale-free, so the bytes of multibyte UTF-8 sequences pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool oneOf(std::string_view tag, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), tag) != names.end();
}

// Void elements are appended but never put on the open stack, so nothing can go inside them.
bool isVoid(std::string_view t) {
  return oneOf(t, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                   "param", "source", "track", "wbr", "basefont", "bgsound", "keygen", "frame"});
}

// For these, parseHtml skips to the matching end tag (plaintext: to the end of the input) and
// hands the content over unparsed.
bool isRawText(std::string_view t) {
  return oneOf(t, {"style", "script", "xmp", "noembed", "noframes", "iframe", "textarea", "title",
                   "plaintext"});
}

// A start tag of one of these closes an open paragraph first (closeP), except a table in quirks
// mode.
bool closesP(std::string_view t) {
  return oneOf(t, {"address", "article", "aside", "blockquote", "center", "details", "dialog",
                   "dir", "div", "dl", "fieldset", "figcaption", "figure", "footer", "form",
                   "header", "hgroup", "main", "menu", "nav", "ol", "p", "section", "summary",
                   "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "table", "hr",
                   "xmp", "plaintext", "li", "dd", "dt"});
}

bool isHeading(std::string_view t) {
  return t.size() == 2 && t[0] == 'h' && t[1] >= '1' && t[1] <= '6';
}

// While one of these is the current element, text and non-table elements are fostered before the
// table.
bool isTableContext(std::string_view t) {
  return oneOf(t, {"table", "tbody", "thead", "tfoot", "tr"});
}

bool isTablePart(std::string_view t) {
  return oneOf(t, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup",
                   "col"});
}

// Elements an end tag of another name does not reach past.
bool isSpecial(std::string_view t) {
  return isTablePart(t) || isHeading(t) ||
         oneOf(t, {"address", "applet", "article", "aside", "blockquote", "body", "button",
                   "center", "dd", "details", "dir", "div", "dl", "dt", "fieldset", "figcaption",
                   "figure", "footer", "form", "head", "header", "hgroup", "html", "iframe", "li",
                   "listing", "main", "marquee", "menu", "nav", "object", "ol", "p", "plaintext",
                   "pre", "section", "select", "summary", "textarea", "ul", "xmp"});
}

// The end tag of a block element closes open elements down to one of these, and no further.
bool isScopeBoundary(std::string_view t) {
  return oneOf(t, {"table", "td", "th", "caption", "html", "marquee", "object", "applet"});
}

// These start tags do not imply a body, so they stay in the head.
bool isHeadContent(std::string_view t) {
  return oneOf(t, {"title", "meta", "link", "style", "script", "base", "basefont", "bgsound"});
}

bool allSpace(std::string_view s) {
  return std::all_of(s.begin(), s.end(), isSpace);
}

// Digits were checked by the caller, so hex letters map to 10 to 15. Once past 0x10FFFF the value
// is pinned at 0x110000, so v * 16 never overflows; e.g. "99999999" gives 0x110000.
char32_t numericValue(std::string_view digits, bool hex) {
  char32_t v = 0;
  for (char c : digits) {
    int d = hex ? (c >= '0' && c <= '9' ? c - '0' : lower(c) - 'a' + 10) : c - '0';
    v = v * (hex ? 16 : 10) + d;
    if (v > 0x10FFFF) v = 0x110000;  // stays out of range, never overflows
  }
  return v;
}

// One character reference at `text[i]` == '&'; true with `i` moved past it when decoded.
bool decodeReference(std::string_view text, std::size_t& i, bool inAttribute, std::string& out) {
  std::size_t p = i + 1;
  if (p < text.size() && text[p] == '#') {
    ++p;
    bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
    if (hex) ++p;
    std::size_t start = p;
    while (p < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[p]))
                                   : std::isdigit(static_cast<unsigned char>(text[p])) != 0))
      ++p;
    // "&#" or "&#x" with no digits is no reference; the caller writes '&' literally.
    if (p == start) return false;
    char32_t v = numericValue(text.substr(start, p - start), hex);
    if (p < text.size() && text[p] == ';') ++p;
    // e.g. "&#150;" is taken as byte 150 of code page 1252, not as a C1 control.
    if (v >= 0x80 && v <= 0x9F) {
      // code page 1252 characters written by their byte value, as browsers take them
      out += ansiToUtf8(std::string(1, static_cast<char>(v)));
    } else {
      // A reference to zero becomes U+FFFD.
      appendUtf8(out, v == 0 ? 0xFFFD : v);
    }
    i = p;
    return true;
  }
  std::size_t start = p;
  while (p < text.size() && isAlnum(text[p]) && p - start < 32) ++p;
  // Names are capped at 32 alphanumerics.
  if (p == start) return false;
  std::string_view name = text.substr(start, p - start);
  if (p < text.size() && text[p] == ';') {
    if (const NamedValue* e = findEntity(name)) {
      appendUtf8(out, e->value);
      i = p + 1;
      return true;
    }
  }
  // without ";" only the old Latin-1 names count, the longest that fits
  for (std::size_t len = name.size(); len >= 2; --len) {
    // Tried from the longest prefix down to two letters, e.g. "&ltx" gives '<' followed by "x".
    // Names whose value is above 0xFF are skipped.
    const NamedValue* e = findEntity(name.substr(0, len));
    if (!e || e->value > 0xFF) continue;
    std::size_t after = start + len;
    // In an attribute a bare name followed by a letter, digit or '=' stays literal, so href
    // "x?a=1&copy=2" keeps "&copy".
    if (inAttribute && after < text.size() && (isAlnum(text[after]) || text[after] == '='))
      return false;
    appendUtf8(out, e->value);
    i = after;
    return true;
  }
  return false;
}

// Name and attribute names are lowercase (readTag). Attributes keep source order, and the first of
// a duplicated name wins.
struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  bool end = false;
  bool selfClosing = false;
};

// open_[0] is the document root. Every loop stops above it and closeP needs more than one entry,
// so the root is never popped.
class TreeBuilder {
 public:
  TreeBuilder(Document& doc, const ParseLimits& limits) : doc_(doc), limits_(limits) {
    open_.push_back(doc_.root.get());
    openSet_.insert(doc_.root.get());
  }

  void text(std::string_view t) {
    if (t.empty()) return;
    Node* cur = current();
    // Whitespace between rows is dropped; other text goes before the table.
    if (isTableContext(cur->tag) && cur->isElement()) {
      if (allSpace(t)) return;
      fosterText(t);
      return;
    }
    // Whitespace before the body is dropped; other text implies html and body.
    if (cur->is("head") || cur->is("html") || cur == doc_.root.get()) {
      if (allSpace(t)) return;
      ensureBody();
    }
    // Formatting elements closed by a block are reopened before the text goes in.
    reconstruct();
    appendText(current(), t);
  }

  // `tag` is not const because "image" is renamed; `t` refers to the name, so the later checks see
  // "img".
  void startTag(Tag& tag) {
    const std::string& t = tag.name;
    Node* cur = current();
    // A second html tag only adds attributes to the open one. A new one is pushed only when
    // nothing but the root is open.
    if (t == "html") {
      if (Node* h = find("html")) mergeAttributes(h, tag);
      else if (open_.size() == 1) push(makeElement(tag));
      return;
    }
    if (t == "head") {
      // A head is accepted once, and never after a body.
      if (!seenHead_ && !seenBody_) {
        seenHead_ = true;
        push(makeElement(tag));
      }
      return;
    }
    if (t == "body") {
      // A later body tag only adds the attributes the body lacks.
      if (body_) {
        mergeAttributes(body_, tag);
        return;
      }
      popHead();
      ensureHtml();
      seenBody_ = true;
      body_ = push(makeElement(tag));
      return;
    }
    if (!isHeadContent(t) && (cur->is("head") || cur->is("html") || cur == doc_.root.get())) ensureBody();
    if (current() == doc_.root.get()) ensureHtml();
    // The form's start tag is dropped, but its content is still parsed.
    if (t == "form" && inTableContext()) return;  // forms between rows hold no content there
    if (t == "input" && inTableContext()) {
      const std::string* type = attributeOf(tag, "type");
      if (type && lowerCopy(*type) == "hidden") return;
    }
    if (t == "image") tag.name = "img";

    // A new li closes an open li, but not past an enclosing list, so nested lists keep their outer
    // item.
    if (t == "li") {
      closeListItem({"li"}, {"ul", "ol", "menu", "dir"});
    } else if (t == "dd" || t == "dt") {
      closeListItem({"dd", "dt"}, {"dl"});
    }
    // in the compatibility mode most mail is shown in, a table stays inside an open paragraph
    if (closesP(t) && !(t == "table" && doc_.quirksMode())) closeP();
    // A heading directly inside a heading closes it: "<h1>a<h2>b" makes two siblings.
    if (isHeading(t) && isHeading(current()->tag)) pop();
    if (t == "table") {
      insertElement(tag);
      return;
    }
    if (t == "tbody" || t == "thead" || t == "tfoot") {
      if (!clearToTable()) return;
      insertElement(tag);
      return;
    }
    if (t == "tr") {
      if (!clearToSection()) return;
      insertElement(tag);
      return;
    }
    if (t == "td" || t == "th") {
      if (!clearToRow()) return;
      insertElement(tag);
      // The null marker keeps formatting elements from outside the cell from being reopened inside
      // it; popping the cell removes everything back to the marker.
      if (lastPushed_) active_.push_back(nullptr);
      return;
    }
    if (t == "caption" || t == "colgroup" || t == "col") {
      if (!clearToTable()) return;
      // they belong to the table itself, not to an implied body
      if (!current()->is("table")) pop();
      insertElement(tag);
      if (lastPushed_ && t == "caption") active_.push_back(nullptr);
      return;
    }
    // Inline content gets reopened formatting around it; block starts and head content do not.
    if (!closesP(t) && !isHeadContent(t)) reconstruct();
    insertElement(tag);
    // Only pushed formatting elements enter the active list, so a dropped one is never reopened.
    if (lastPushed_ && isFormatting(t)) addActive(current());
  }

  void endTag(const Tag& tag) {
    const std::string& t = tag.name;
    // "</br>" is taken as "<br>".
    if (t == "br") {
      Tag br{"br", {}, false, false};
      insertElement(br);
      return;
    }
    if (t == "html" || t == "body") return;  // content after the end stays in the body
    if (t == "head") {
      popHead();
      return;
    }
    // A lone "</p>" makes an empty paragraph and then closes it.
    if (t == "p") {
      if (!inScope("p", false)) {
        Tag p{"p", {}, false, false};
        insertElement(p);  // a lone </p> makes an empty paragraph, as browsers do
      }
      closeP();
      return;
    }
    if (isTablePart(t)) {
      // table ends reach only as far as the nearest table
      for (std::size_t k = open_.size(); k-- > 1;) {
        if (open_[k]->is(t)) {
          popTo(k);
          return;
        }
        if (open_[k]->is("table")) return;
      }
      return;
    }
    bool blockEnd = isSpecial(t);
    // A formatting end found among the active elements is handled there; otherwise it is closed
    // like any other end tag.
    if (isFormatting(t) && endFormatting(t)) return;
    for (std::size_t k = open_.size(); k-- > 1;) {
      Node* n = open_[k];
      // Any heading end closes any open heading, e.g. "</h3>" closes an open h2.
      if (n->is(t) || (isHeading(t) && isHeading(n->tag))) {
        popTo(k);
        return;
      }
      // the end of a block closes what is open inside it, up to the nearest table cell;
      // the end of an inline element does not reach past a block
      if (blockEnd ? isScopeBoundary(n->tag) : isSpecial(n->tag)) return;
    }
  }

  // Style content goes into styleSheets as written. Title and textarea content is decoded first.
  // The first title becomes the document title. All raw content is also kept as a text child of
  // the element.
  void rawText(const std::string& tag, std::string_view content) {
    if (tag == "style") doc_.styleSheets.emplace_back(content);
    std::string decoded;
    if (tag == "title" || tag == "textarea") {
      appendDecoded(decoded, content, false);
      content = decoded;
    }
    if (tag == "title" && doc_.title.empty()) doc_.title = std::string(content);
    if (!content.empty()) appendText(current(), content);
  }

  // true when the element was put on the stack (raw text follows)
  bool lastPushed() const { return lastPushed_; }

 private:
  Node* current() { return open_.back(); }

  static std::string lowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
  }

  // Matches the name exactly; readTag has already lowercased attribute names.
  static const std::string* attributeOf(const Tag& tag, std::string_view name) {
    for (const auto& [n, v] : tag.attributes) {
      if (n == name) return &v;
    }
    return nullptr;
  }

  // Searches from the bottom of the stack, so it finds the outermost element with that tag.
  Node* find(std::string_view tag) {
    for (Node* n : open_) {
      if (n->is(tag)) return n;
    }
    return nullptr;
  }

  // Every element and text node counts against maxNodes; at the limit the document is marked
  // truncated.
  bool canAdd() {
    if (nodes_ < limits_.maxNodes) return true;
    doc_.truncated = true;
    return false;
  }

  std::unique_ptr<Node> makeElement(const Tag& tag) {
    auto n = std::make_unique<Node>();
    n->kind = Node::Kind::Element;
    n->tag = tag.name;
    n->attributes = tag.attributes;
    ++nodes_;
    return n;
  }

  Node* push(std::unique_ptr<Node> n) {
    Node* added = current()->append(std::move(n));
    pushOpen(added);
    return added;
  }

  void pushOpen(Node* n) {
    open_.push_back(n);
    openSet_.insert(n);
  }

  // Popping a formatting element arms reconstruct so the next inline content reopens it. Popping a
  // cell or caption drops the active entries back to its marker.
  void pop() {
    Node* n = open_.back();
    open_.pop_back();
    openSet_.erase(n);
    if (isFormatting(n->tag)) reconstruct_ = true;
    if (n->is("td") || n->is("th") || n->is("caption")) clearToMarker();
  }

  void popTo(std::size_t size) {
    while (open_.size() > size) pop();
  }

  // ---- formatting elements closed by a block are reopened in the next one, as browsers do ----

  static bool isFormatting(std::string_view t) {
    return oneOf(t, {"b", "big", "code", "em", "font", "i", "s", "small", "strike", "strong", "tt", "u"});
  }

  // Removes entries up to and including the last marker, or all of them when there is none.
  void clearToMarker() {
    while (!active_.empty()) {
      bool marker = active_.back() == nullptr;
      active_.pop_back();
      if (marker) break;
    }
  }

  // Index just after the last marker, 0 without one: [b, null, i] gives 2.
  std::size_t afterLastMarker() const {
    std::size_t k = active_.size();
    while (k > 0 && active_[k - 1] != nullptr) --k;
    return k;
  }

  // Counts entries after the last marker with the same tag and attributes in the same order. A
  // fourth equal one evicts the earliest, and the section is capped at 32 by dropping its oldest
  // entry.
  void addActive(Node* n) {
    // at most three equal ones are kept, as browsers keep them
    std::size_t first = afterLastMarker(), same = 0, earliest = active_.size();
    for (std::size_t k = first; k < active_.size(); ++k) {
      if (active_[k]->tag == n->tag && active_[k]->attributes == n->attributes) {
        if (same++ == 0) earliest = k;
      }
    }
    if (same >= 3) active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(earliest));
    if (active_.size() - first >= 32) active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(first));
    active_.push_back(n);
  }

  // Each active element no longer open is recreated with its tag and attributes inside the current
  // element, and the entry is replaced by the copy. For "<p><b>x</p>y" the b popped by "</p>" is
  // reopened around "y". It stops when an insertion fails at a limit.
  void reconstruct() {
    if (!reconstruct_) return;
    reconstruct_ = false;
    for (std::size_t k = afterLastMarker(); k < active_.size(); ++k) {
      if (openSet_.count(active_[k])) continue;
      Tag clone{active_[k]->tag, active_[k]->attributes, false, false};
      insertElement(clone);
      if (!lastPushed_) return;
      active_[k] = current();
    }
  }

  // The end tag of a formatting element; false when it is not among the active ones.
  bool endFormatting(std::string_view t) {
    // Finds the latest matching entry after the marker and removes it. An open element is popped
    // with everything above it, unless a special element lies above it: "<b><div>x</b>" leaves
    // both b and div open.
    for (std::size_t k = active_.size(); k-- > afterLastMarker();) {
      Node* n = active_[k];
      if (n->tag != t) continue;
      active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(k));
      if (!openSet_.count(n)) return true;
      std::size_t at = open_.size();
      while (at > 1 && open_[at - 1] != n) {
        if (isSpecial(open_[at - 1]->tag)) return true;  // a block lies between: left as it is
        --at;
      }
      popTo(at - 1);
      return true;
    }
    return false;
  }

  // Attributes already present win.
  void mergeAttributes(Node* n, const Tag& tag) {
    for (const auto& a : tag.attributes) {
      if (!n->attribute(a.first)) n->attributes.push_back(a);
    }
  }

  // Content outside the head implies the document's <html> and <body>, as browsers have them.
  void ensureBody() {
    if (body_) return;
    popHead();
    ensureHtml();
    seenBody_ = true;
    Tag body{"body", {}, false, false};
    body_ = push(makeElement(body));
  }

  void ensureHtml() {
    if (!find("html") && open_.size() == 1) {
      Tag html{"html", {}, false, false};
      push(makeElement(html));
    }
  }

  void popHead() {
    if (current()->is("head")) pop();
  }

  bool inTableContext() { return current()->isElement() && isTableContext(current()->tag); }

  // Text next to text merges into one node and uses no node from the limit. When no node is left,
  // it joins the last text node made, wherever that is.
  void appendText(Node* parent, std::string_view t) {
    if (!parent->children.empty() && parent->children.back()->isText()) {
      parent->children.back()->text += t;
      lastText_ = parent->children.back().get();
      return;
    }
    if (!canAdd()) {
      // out of nodes: text still joins the last text there is, so nothing is lost to reading
      if (lastText_) lastText_->text += t;
      return;
    }
    auto n = std::make_unique<Node>();
    n->kind = Node::Kind::Text;
    n->text = std::string(t);
    ++nodes_;
    lastText_ = parent->append(std::move(n));
  }

  Node* nearestTable() {
    for (std::size_t k = open_.size(); k-- > 1;) {
      if (open_[k]->is("table")) return open_[k];
    }
    return nullptr;
  }

  // content found between rows goes before the table, as browsers show it
  void fosterText(std::string_view t) {
    Node* table = nearestTable();
    if (!table || !table->parent) {
      appendText(current(), t);
      return;
    }
    Node* parent = table->parent;
    auto it = std::find_if(parent->children.begin(), parent->children.end(),
                           [&](const std::unique_ptr<Node>& c) { return c.get() == table; });
    if (it != parent->children.begin() && (*(it - 1))->isText()) {
      (*(it - 1))->text += t;
      return;
    }
    if (!canAdd()) return;
    auto n = std::make_unique<Node>();
    n->kind = Node::Kind::Text;
    n->text = std::string(t);
    ++nodes_;
    lastText_ = parent->insertBefore(std::move(n), table);
  }

  // lastPushed_ is cleared first, so callers see false on any failure. Void elements are checked
  // before the depth limit and can still be added at maximum depth. Style and script may stay
  // inside table parts; other elements there go before the table.
  void insertElement(const Tag& tag) {
    lastPushed_ = false;
    bool isVoidTag = isVoid(tag.name);
    if (!canAdd()) return;
    if (!isVoidTag && open_.size() >= limits_.maxDepth) {
      doc_.truncated = true;
      return;
    }
    Node* cur = current();
    std::unique_ptr<Node> n = makeElement(tag);
    Node* added;
    Node* table = nullptr;
    if (cur->isElement() && isTableContext(cur->tag) && !isTablePart(tag.name) &&
        !oneOf(tag.name, {"style", "script"}) && (table = nearestTable()) && table->parent) {
      added = table->parent->insertBefore(std::move(n), table);
    } else {
      added = cur->append(std::move(n));
    }
    if (!isVoidTag) {
      pushOpen(added);
      lastPushed_ = true;
    }
  }

  // The quick scan rejects tags not open at all. Otherwise the search stops at a table or html,
  // and unless `tableOnly` is set, also at cells, captions, buttons and similar elements.
  bool inScope(std::string_view tag, bool tableOnly) {
    if (std::none_of(open_.begin() + 1, open_.end(), [&](const Node* n) { return n->tag == tag; }))
      return false;
    for (std::size_t k = open_.size(); k-- > 1;) {
      Node* n = open_[k];
      if (n->is(tag)) return true;
      if (n->is("table") || n->is("html") || (!tableOnly && oneOf(n->tag, {"td", "th", "caption",
                                                                            "button", "object",
                                                                            "marquee", "applet"})))
        return false;
    }
    return false;
  }

  // Pops every element above the nearest paragraph, then the paragraph itself.
  void closeP() {
    if (!inScope("p", false)) return;
    while (open_.size() > 1) {
      bool was = current()->is("p");
      pop();
      if (was) return;
    }
  }

  void closeListItem(std::initializer_list<std::string_view> items,
                     std::initializer_list<std::string_view> lists) {
    for (std::size_t k = open_.size(); k-- > 1;) {
      Node* n = open_[k];
      if (oneOf(n->tag, items)) {
        popTo(k);
        return;
      }
      // Lists, table parts, blockquote and body bound the search; an item beyond them stays open.
      if (oneOf(n->tag, lists) || isTablePart(n->tag) || n->is("blockquote") || n->is("body"))
        return;
    }
  }

  // Pops to the nearest table; false when there is none in scope.
  bool clearToTable() {
    if (!nearestTable()) return false;
    while (!current()->is("table")) pop();
    return true;
  }

  // Pops to a table section, implying <tbody> in a bare table.
  bool clearToSection() {
    if (!nearestTable()) return false;
    while (!oneOf(current()->tag, {"table", "tbody", "thead", "tfoot"})) pop();
    if (current()->is("table")) {
      Tag tbody{"tbody", {}, false, false};
      insertElement(tbody);
      // When the implied tbody cannot be inserted at a limit, the row is dropped.
      if (!current()->is("tbody")) return false;
    }
    return true;
  }

  // Pops to a row, implying <tr> (and <tbody>) where a cell comes without one.
  bool clearToRow() {
    if (!nearestTable()) return false;
    while (!oneOf(current()->tag, {"table", "tbody", "thead", "tfoot", "tr"})) pop();
    if (!current()->is("tr")) {
      if (!clearToSection()) return false;
      Tag tr{"tr", {}, false, false};
      insertElement(tr);
      if (!current()->is("tr")) return false;
    }
    return true;
  }

  // Held by reference; the Document and limits must outlive the builder, as they do in parseHtml.
  Document& doc_;
  const ParseLimits& limits_;
  std::vector<Node*> open_;
  // Mirrors open_ for constant-time membership checks in reconstruct and endFormatting.
  std::unordered_set<const Node*> openSet_;
  std::vector<Node*> active_;  // formatting elements to reopen; null: the bound of a cell
  bool reconstruct_ = false;
  Node* body_ = nullptr;
  bool seenHead_ = false;
  bool seenBody_ = false;
  // Whether the last insertElement put an element on the stack; parseHtml reads it to decide
  // whether raw text has a home.
  bool lastPushed_ = false;
  std::size_t nodes_ = 0;
  Node* lastText_ = nullptr;
};

// Reads a tag from `s[i]` == '<'; false when the input ends inside it.
bool readTag(std::string_view s, std::size_t& i, Tag& tag, const ParseLimits& limits) {
  std::size_t p = i + 1;
  if (s[p] == '/') {
    tag.end = true;
    ++p;
  }
  std::size_t start = p;
  while (p < s.size() && !isSpace(s[p]) && s[p] != '/' && s[p] != '>') ++p;
  tag.name.assign(s.substr(start, p - start));
  for (char& c : tag.name) c = lower(c);
  while (true) {
    // The character before '>' decides: "<br/>" is self-closing, "<br/ >" is not, and any
    // attribute after a '/' clears the flag.
    while (p < s.size() && (isSpace(s[p]) || s[p] == '/')) {
      tag.selfClosing = s[p] == '/';
      ++p;
    }
    // The input ends inside the tag; parseHtml then stops and drops it.
    if (p >= s.size()) return false;
    if (s[p] == '>') {
      i = p + 1;
      return true;
    }
    tag.selfClosing = false;
    std::size_t ns = p++;
    while (p < s.size() && !isSpace(s[p]) && s[p] != '/' && s[p] != '>' && s[p] != '=') ++p;
    std::string name(s.substr(ns, p - ns));
    for (char& c : name) c = lower(c);
    std::size_t q = p;
    while (q < s.size() && isSpace(s[q])) ++q;
    std::string value;
    if (q < s.size() && s[q] == '=') {
      ++q;
      while (q < s.size() && isSpace(s[q])) ++q;
      if (q >= s.size()) return false;
      // A quoted value may hold '>' and spaces. A quote with no match ends the input here.
      if (s[q] == '"' || s[q] == '\'') {
        char quote = s[q++];
        std::size_t end = s.find(quote, q);
        if (end == std::string_view::npos) return false;
        appendDecoded(value, s.substr(q, end - q), true);
        p = end + 1;
      } else {
        std::size_t vs = q;
        while (q < s.size() && !isSpace(s[q]) && s[q] != '>') ++q;
        appendDecoded(value, s.substr(vs, q - vs), true);
        p = q;
      }
    }
    bool duplicate = std::any_of(tag.attributes.begin(), tag.attributes.end(),
                                 [&](const auto& a) { return a.first == name; });
    // Repeats of a name and attributes beyond maxAttributes are dropped.
    if (!duplicate && tag.attributes.size() < limits.maxAttributes)
      tag.attributes.emplace_back(std::move(name), std::move(value));
  }
}

// Position of the end tag "</name" that closes raw text, or the end of the input.
std::size_t rawTextEnd(std::string_view s, std::size_t from, std::string_view name) {
  // The name matches case-insensitively and must be followed by a space, '/', '>' or the end, so
  // "</scriptx>" does not end a script but "</SCRIPT >" does. The result points at '<', so the end
  // tag is then read as a normal tag.
  std::size_t p = from;
  while ((p = s.find("</", p)) != std::string_view::npos) {
    std::size_t q = p + 2;
    bool match = q + name.size() <= s.size();
    for (std::size_t k = 0; match && k < name.size(); ++k) match = lower(s[q + k]) == name[k];
    if (match) {
      std::size_t after = q + name.size();
      if (after >= s.size() || isSpace(s[after]) || s[after] == '/' || s[after] == '>') return p;
    }
    p += 2;
  }
  return s.size();
}

}  // namespace

// Text without '&' is copied as is. A failed reference leaves '&' literal and decoding resumes at
// the next character.
void appendDecoded(std::string& out, std::string_view text, bool inAttribute) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      return;
    }
    out.append(text.substr(i, amp - i));
    i = amp;
    if (!decodeReference(text, i, inAttribute, out)) {
      out += '&';
      ++i;
    }
  }
}

Document parseHtml(std::string_view s, const ParseLimits& limits) {
  Document doc;
  TreeBuilder builder(doc, limits);
  std::size_t i = 0;
  std::string decoded;
  auto emitText = [&](std::string_view raw) {
    if (raw.empty()) return;
    decoded.clear();
    appendDecoded(decoded, raw, false);
    builder.text(decoded);
  };
  while (i < s.size()) {
    std::size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) {
      emitText(s.substr(i));
      break;
    }
    emitText(s.substr(i, lt - i));
    i = lt;
    std::string_view rest = s.substr(i);
    // "<!-->" is an empty comment (end is set so that i moves past it). An unterminated comment
    // swallows the rest of the input.
    if (rest.substr(0, 4) == "<!--") {
      std::size_t end = s.find("-->", i + 4);
      if (rest.substr(0, 5) == "<!-->") end = i + 2;
      i = end == std::string_view::npos ? s.size() : end + 3;
      continue;
    }
    // "<!", "<?" and "</" followed by a non-letter are skipped up to the next '>'. The first whose
    // seven letters after "<!" read "doctype" in any case is kept, up to 1024 bytes; size > 9
    // guarantees those letters exist.
    if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?' ||
                             (rest[1] == '/' && rest.size() >= 3 && !isAlpha(rest[2])))) {
      std::size_t end = s.find('>', i + 2);
      if (doc.doctype.empty() && rest.size() > 9) {
        std::string head(rest.substr(2, 7));
        for (char& c : head) c = lower(c);
        if (head == "doctype")
          doc.doctype = std::string(s.substr(i, std::min<std::size_t>((end == std::string_view::npos ? s.size() : end + 1) - i, 1024)));
      }
      i = end == std::string_view::npos ? s.size() : end + 1;
      continue;
    }
    // A '<' not followed by a letter or '/' is text, as in "a < b".
    if (rest.size() < 2 || !(isAlpha(rest[1]) || rest[1] == '/')) {
      builder.text("<");
      ++i;
      continue;
    }
    Tag tag;
    if (!readTag(s, i, tag, limits)) break;  // the input ends inside a tag: the tag is dropped
    if (tag.end) {
      builder.endTag(tag);
      continue;
    }
    builder.startTag(tag);
    // Raw content is handed over only when the element was pushed; either way it is skipped, so it
    // is never parsed as markup.
    if (isRawText(tag.name)) {
      std::size_t end = tag.name == "plaintext" ? s.size() : rawTextEnd(s, i, tag.name);
      if (builder.lastPushed()) builder.rawText(tag.name, s.substr(i, end - i));
      i = end;
    }
  }
  return doc;
}

// The bytes are turned into text by decodeDocument, using the declared charset, before parsing.
Document parseHtmlBytes(std::string_view bytes, std::string_view declaredCharset,
                        const ParseLimits& limits) {
  return parseHtml(decodeDocument(bytes, declaredCharset), limits);
}

}  // namespace ql::html
