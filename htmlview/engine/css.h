#pragma once
// The CSS subset of mail: declarations of style attributes, and <style> sheets of rules whose
// selectors are type, class and id selectors joined by descendant and child combinators.
// Rules with other selectors (pseudo-classes, attributes, siblings) and @-blocks are skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "htmlview/engine/style.h"

namespace ql::html {

struct Node;

struct Declaration {
  std::string property;  // lower case
  std::string value;     // trimmed, "!important" removed
  bool important = false;
};

struct Compound {
  std::string tag;  // empty or "*": any
  std::string id;
  std::vector<std::string> classes;
};

struct Selector {
  std::vector<Compound> parts;   // left to right
  std::vector<char> combinators; // between parts: ' ' descendant, '>' child
  int specificity = 0;           // ids × 10000 + classes × 100 + types
};

struct Rule {
  Selector selector;
  std::vector<Declaration> declarations;
  int order = 0;  // position among all rules of the document
};

std::vector<Declaration> parseDeclarations(std::string_view text);

// Appends the rules of one sheet; at most `maxRules` in all.
void parseStyleSheet(std::string_view text, std::vector<Rule>& rules, std::size_t maxRules = 4000);

bool matches(const Selector& selector, const Node& element);

// "#rgb", "#rrggbb", "rgb(r, g, b)" (numbers or percentages), a colour keyword; with `legacy`
// (HTML attributes) also six hexadecimal digits without "#".
std::optional<std::uint32_t> parseColour(std::string_view text, bool legacy = false);

// A length: px, pt, pc, in, cm, mm, em (of `fontSize`), ex, % and, with `bareNumbers` (HTML
// attributes, or a zero), a number taken as pixels. "auto" gives an auto length.
std::optional<Length> parseLength(std::string_view text, int fontSize, bool bareNumbers = false);

}  // namespace ql::html
