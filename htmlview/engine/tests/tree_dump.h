#pragma once
// The tree as compact markup for comparisons: every element with its end tag, attributes in
// the order written, text as it stands.
#include <algorithm>
#include <iterator>
#include <string>

#include "htmlview/engine/dom.h"

namespace ql::html::testing {

inline void dump(const Node& n, std::string& out) {
  if (n.isText()) {
    out += n.text;
    return;
  }
  if (n.isElement()) {
    out += "<" + n.tag;
    for (const auto& [k, v] : n.attributes) out += " " + k + "=" + v;
    out += ">";
  }
  for (const auto& c : n.children) dump(*c, out);
  static const char* const kVoid[] = {"br", "img", "hr", "meta", "link", "input", "wbr", "col"};
  if (n.isElement() && std::find(std::begin(kVoid), std::end(kVoid), n.tag) == std::end(kVoid))
    out += "</" + n.tag + ">";
}

inline std::string dump(const Document& doc) {
  std::string out;
  dump(*doc.root, out);
  return out;
}

// The content of the body, or of the whole document when it has none.
inline std::string dumpBody(const Document& doc) {
  const Node* html = nullptr;
  for (const auto& c : doc.root->children) {
    if (c->is("html")) html = c.get();
  }
  if (html) {
    for (const auto& c : html->children) {
      if (c->is("body")) {
        std::string out;
        for (const auto& k : c->children) dump(*k, out);
        return out;
      }
    }
  }
  return dump(doc);
}

}  // namespace ql::html::testing
