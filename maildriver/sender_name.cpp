#include "maildriver/sender_name.h"

#include "base/text.h"

namespace ql::mail {
namespace {

// Text between `open` at or after `from` and the next `close`; false when either is missing.
bool between(std::string_view s, std::size_t from, char open, char close, std::string& out) {
  auto a = s.find(open, from);
  if (a == std::string_view::npos) return false;
  auto b = s.find(close, a + 1);
  if (b == std::string_view::npos) return false;
  out = ql::trim(s.substr(a + 1, b - a - 1));
  return true;
}

// One pair of surrounding double quotes removed; a quoted text of fewer than three characters
// (an empty pair, or one character) becomes empty.
std::string unquote(std::string text) {
  if (text.empty() || text.front() != '"' || text.back() != '"') return text;
  return text.size() < 3 ? std::string() : text.substr(1, text.size() - 2);
}

}  // namespace

Sender parseSender(std::string_view v) {
  Sender s;
  if (v.find('<') != std::string_view::npos) {
    if (!v.empty() && v.front() == '"') {
      // The name keeps its quotes here; they go with the others below.
      auto q = v.find('"', 1);
      std::string name = ql::trim(v.substr(0, q == std::string_view::npos ? std::string_view::npos : q + 1));
      std::string address;
      if (between(v, q == std::string_view::npos ? 1 : q + 1, '<', '>', address)) {
        s.name = name;
        s.address = address;
      }
    } else {
      auto lt = v.find('<');
      std::string address;
      if (between(v, lt, '<', '>', address)) {
        s.address = address;
        s.name = ql::trim(v.substr(0, lt));
      }
    }
  } else if (auto paren = v.find('('); paren != std::string_view::npos) {
    s.address = ql::trim(v.substr(0, paren));
    auto close = v.find(')', paren + 1);
    s.name = ql::trim(v.substr(paren + 1, close == std::string_view::npos ? std::string_view::npos : close - paren - 1));
  } else {
    s.address = ql::trim(v);
  }
  // A comment in round brackets inside the address goes.
  if (auto open = s.address.find('('); open != std::string::npos) {
    auto close = s.address.find(')', open + 1);
    std::string after = close == std::string::npos ? std::string() : ql::trim(std::string_view(s.address).substr(close + 1));
    s.address = ql::trim(std::string_view(s.address).substr(0, open)) + after;
  }
  s.name = unquote(std::move(s.name));
  s.address = unquote(std::move(s.address));
  if (s.name.empty()) s.name = s.address;
  return s;
}

}  // namespace ql::mail
