/*
 * Decodes texts taken from headers. percentDecode turns "+" and "%XY" escapes into characters.
 * utf8TextToAnsi converts UTF-8 through ql::utf8ToAnsi and then masks control bytes. contentIdOf
 * strips a Content-ID's angle brackets before percent-decoding it.
 */
#include "maildriver/mime/text_decoding.h"

#include "base/ansi.h"
#include "base/text.h"

namespace ql::mail {

std::string percentDecode(std::string_view text) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) continue;  // fewer than two characters behind it: dropped
      int hi = ql::hexDigitValue(text[i + 1]);
      int lo = ql::hexDigitValue(text[i + 2]);
      // "%41" gives 65 and "%4G" gives 4, because only the high digit counts there; "%G4" gives 0.
      int code = hi < 0 ? 0 : lo < 0 ? hi : hi * 16 + lo;
      out += static_cast<char>(code);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string utf8TextToAnsi(std::string_view text) {
  std::string out = ql::utf8ToAnsi(text);
  for (char& c : out) {
    auto b = static_cast<unsigned char>(c);
    // For example, byte 7 becomes 255, while TAB (9), LF (10) and CR (13) stay as they are.
    if (b < 32 && b != 9 && b != 10 && b != 13) c = static_cast<char>(255);
  }
  return out;
}

std::string contentIdOf(std::string_view value) {
  std::string id = ql::trim(value);
  if (!id.empty() && id.back() == '>') id.pop_back();
  // For example, " <a%41b> " becomes "aAb".
  if (!id.empty() && id.front() == '<') id.erase(0, 1);
  return percentDecode(id);
}

}  // namespace ql::mail
