#pragma once
// What every RTF the HTML converter writes must be: groups that balance (never closed below the
// outermost), only ASCII (other characters escaped), every "\'" followed by two hex digits.
#include <cctype>
#include <string_view>

namespace ql::fuzz {

inline bool rtfWellFormed(std::string_view rtf, bool wholeDocument) {
  long depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rtf[i]);
    if (c >= 0x80) return false;
    if (c == '\\') {
      if (i + 1 >= rtf.size()) return false;
      if (rtf[i + 1] == '\'') {
        if (i + 3 >= rtf.size() + 0 || !std::isxdigit(static_cast<unsigned char>(rtf[i + 2])) ||
            !std::isxdigit(static_cast<unsigned char>(rtf[i + 3])))
          return false;
        i += 3;
      } else {
        ++i;
      }
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth < 0 || (wholeDocument && depth == 0 && i + 1 != rtf.size())) return false;
    }
  }
  return depth == 0;
}

}  // namespace ql::fuzz
