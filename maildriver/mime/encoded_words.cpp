#include "maildriver/mime/encoded_words.h"

#include "base/text.h"
#include "maildriver/mime/transfer_codecs.h"

namespace ql::mail {
namespace {

// Q encoding in one pass, so that an escaped "_" ("=5F") stays "_" and only a literal "_"
// becomes a blank.
std::string decodeQ(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '=' && i + 2 < text.size() && ql::hexDigitValue(text[i + 1]) >= 0 && ql::hexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(ql::hexDigitValue(text[i + 1]) * 16 + ql::hexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += c == '_' ? ' ' : c;
    }
  }
  return out;
}

bool isBlankPiece(std::string_view piece) { return piece.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

bool looksEncoded(std::string_view text) {
  auto start = text.find("=?");
  if (start == std::string_view::npos) return false;
  for (auto q = text.find('?', start + 2); q != std::string_view::npos; q = text.find('?', q + 1)) {
    if (q + 2 < text.size() && text[q + 2] == '?') return text.find("?=", q + 3) != std::string_view::npos;
  }
  return false;
}

std::string decodeEncodedWordsInValue(std::string_view value) {
  // Decoded words are framed by the character 0; the frames tell where blanks between words go.
  // Built in one pass: decoded text is never searched again.
  std::string framed;
  framed.reserve(value.size() + 16);
  std::size_t pos = 0;
  for (;;) {
    std::size_t start = value.find("=?", pos);
    if (start == std::string_view::npos) break;
    std::size_t second = value.find('?', start + 2);
    if (second == std::string_view::npos) break;
    std::size_t third = value.find('?', second + 1);
    if (third == std::string_view::npos || third != second + 2) break;
    char coding = value[second + 1];
    bool q = coding == 'q' || coding == 'Q';
    bool b = coding == 'b' || coding == 'B';
    if (!q && !b) break;
    std::size_t close = value.find("?=", third + 1);
    if (close == std::string_view::npos) break;
    std::string_view encoded = value.substr(third + 1, close - third - 1);
    std::optional<std::string> decoded = q ? std::optional<std::string>(decodeQ(encoded)) : decodeBase64Strict(encoded);
    if (decoded) {
      // Decoded control characters become blanks: a CR LF from an encoded word must not start a
      // header line or an info block line of its own, and a 0 would break the frames.
      for (char& c : *decoded)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
      framed.append(value.substr(pos, start - pos));
      framed += '\0';
      framed += *decoded;
      framed += '\0';
    } else {
      framed.append(value.substr(pos, close + 2 - pos));  // left as it is
    }
    pos = close + 2;  // always forward: the same word is never met again
  }
  framed.append(value.substr(pos));

  std::string out;
  out.reserve(framed.size());
  std::size_t from = 0;
  while (from <= framed.size()) {
    std::size_t to = framed.find('\0', from);
    if (to == std::string::npos) to = framed.size();
    std::string_view piece = std::string_view(framed).substr(from, to - from);
    if (!isBlankPiece(piece)) out += piece;
    from = to + 1;
  }
  return out;
}

std::string decodeEncodedWords(std::string_view headerText) {
  if (!looksEncoded(headerText)) return std::string(headerText);
  std::string out;
  out.reserve(headerText.size());
  std::size_t from = 0;
  while (from < headerText.size()) {
    std::size_t end = headerText.find("\r\n", from);
    std::string_view line = headerText.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    from = end == std::string_view::npos ? headerText.size() : end + 2;
    if (line.empty()) continue;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      out += line;
    } else {
      std::string value = ql::trim(line.substr(colon + 1));
      if (looksEncoded(value)) value = decodeEncodedWordsInValue(value);
      out += ql::trim(line.substr(0, colon));
      out += ": ";
      out += value;
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace ql::mail
