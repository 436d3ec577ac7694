#pragma once
// The document tree the parser builds: elements with lower-case tag names and attributes, and
// text, all in UTF-8.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "htmlview/engine/style.h"

namespace ql::html {

struct Node {
  enum class Kind { Document, Element, Text };

  Kind kind = Kind::Element;
  std::string tag;  // elements: lower case
  std::vector<std::pair<std::string, std::string>> attributes;  // names lower case
  std::string text;  // text nodes
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  Style style;  // filled in by resolveStyles()

  bool isElement() const { return kind == Kind::Element; }
  bool isText() const { return kind == Kind::Text; }
  bool is(std::string_view name) const { return kind == Kind::Element && tag == name; }
  // Value of an attribute, null when absent.
  const std::string* attribute(std::string_view name) const;
  Node* append(std::unique_ptr<Node> child);
  // Inserts before `before`, one of the children.
  Node* insertBefore(std::unique_ptr<Node> child, const Node* before);
};

struct Document {
  Document();
  // the root of the tree, kept on the heap so that a moved document keeps its nodes' parents
  std::unique_ptr<Node> root;
  std::vector<std::string> styleSheets;  // the texts of the <style> elements, in order
  std::string title;
  std::string doctype;  // the text of the first <!DOCTYPE ...>, empty when there is none
  // Documents without a doctype or with an old one are shown in the browsers' compatibility
  // mode, which most mail is written for: tables do not inherit font size, weight, style and
  // alignment there.
  bool quirksMode() const;
  // set when the input was cut short: nesting deeper than the parser keeps, or too many nodes
  bool truncated = false;
};

}  // namespace ql::html
