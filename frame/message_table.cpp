/*
 * Builds the numbered table once, converting each UTF-8 text to ANSI at construction, and hands
 * texts out by number. Placeholders "%1" and "%2" are filled in one left-to-right pass. withError
 * appends an error in parentheses on a line of its own.
 */
#include "frame/message_table.h"

#include "base/ansi.h"

namespace ql::frame {

MessageTable::MessageTable(std::initializer_list<std::pair<const int, std::string_view>> utf8Texts) {
  for (const auto& [number, text] : utf8Texts) texts_[number] = utf8ToAnsi(text);
}

std::string MessageTable::text(int number) const {
  auto it = texts_.find(number);
  return it == texts_.end() ? std::string() : it->second;
}

std::string MessageTable::text(int number, std::string_view p1, std::string_view p2) const {
  return fillIn(text(number), p1, p2);
}

// A "%" followed by anything but 1 or 2, or standing last, is copied unchanged: "50%" stays "50%"
// and "%3" stays "%3".
std::string fillIn(std::string_view text, std::string_view p1, std::string_view p2) {
  std::string out;
  out.reserve(text.size() + p1.size() + p2.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? p1 : p2;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string withError(std::string_view text, std::string_view error) {
  std::string out(text);
  if (!error.empty()) {
    out += "\r\n(";
    out += error;
    out += ')';
  }
  return out;
}

}  // namespace ql::frame
