#pragma once
// Texts as the callers of ImportMail pass them: every character as two hexadecimal digits.
#include <string>

namespace ql::mail::testing {

inline std::string hex(const std::string& text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace ql::mail::testing
