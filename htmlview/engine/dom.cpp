/*
 * Keeps the parsed HTML tree: each Node owns its children through unique_ptr and points back to
 * its parent, which append and insertBefore set. Document owns the root node, and its doctype
 * decides quirks mode.
 */
#include "htmlview/engine/dom.h"

#include <algorithm>

namespace ql::html {

// Linear search; the first attribute with exactly this name wins, compared case-sensitively.
const std::string* Node::attribute(std::string_view name) const {
  for (const auto& [n, v] : attributes) {
    if (n == name) return &v;
  }
  return nullptr;
}

Document::Document() : root(std::make_unique<Node>()) { root->kind = Node::Kind::Document; }

// No doctype, or an HTML 4.0, 3.x or 2.0 public one, means quirks mode; a transitional or frameset
// doctype is in quirks mode only when it has no quoted http system id.
bool Document::quirksMode() const {
  if (doctype.empty()) return true;
  std::string d = doctype;
  for (char& c : d) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (d.find("public") == std::string::npos) return false;  // <!DOCTYPE html>
  if (d.find("xhtml") != std::string::npos || d.find("strict") != std::string::npos) return false;
  bool systemId = d.find("http", d.find("public")) != std::string::npos &&
                  d.find("\"http", d.find("public")) != std::string::npos;
  if (d.find("transitional") != std::string::npos || d.find("frameset") != std::string::npos)
    return !systemId;
  return d.find("html 4.0") != std::string::npos || d.find("3.2") != std::string::npos ||
         d.find("2.0") != std::string::npos || d.find("html 3") != std::string::npos;
}

// Returns a pointer that stays owned by `children`.
Node* Node::append(std::unique_ptr<Node> child) {
  child->parent = this;
  children.push_back(std::move(child));
  return children.back().get();
}

// When `before` is not a child, `it` is the end, so the child is appended.
Node* Node::insertBefore(std::unique_ptr<Node> child, const Node* before) {
  auto it = std::find_if(children.begin(), children.end(),
                         [&](const std::unique_ptr<Node>& c) { return c.get() == before; });
  child->parent = this;
  return children.insert(it, std::move(child))->get();
}

}  // namespace ql::html
