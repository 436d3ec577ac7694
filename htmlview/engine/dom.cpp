#include "htmlview/engine/dom.h"

#include <algorithm>

namespace ql::html {

const std::string* Node::attribute(std::string_view name) const {
  for (const auto& [n, v] : attributes) {
    if (n == name) return &v;
  }
  return nullptr;
}

Document::Document() : root(std::make_unique<Node>()) { root->kind = Node::Kind::Document; }

Node* Node::append(std::unique_ptr<Node> child) {
  child->parent = this;
  children.push_back(std::move(child));
  return children.back().get();
}

Node* Node::insertBefore(std::unique_ptr<Node> child, const Node* before) {
  auto it = std::find_if(children.begin(), children.end(),
                         [&](const std::unique_ptr<Node>& c) { return c.get() == before; });
  child->parent = this;
  return children.insert(it, std::move(child))->get();
}

}  // namespace ql::html
