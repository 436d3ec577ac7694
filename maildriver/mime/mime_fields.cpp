/*
 * Reads header fields of a MIME part. It finds a field by name, takes the media type from a
 * Content-Type value, and gets one parameter of a structured value. fieldParameter returns a plain
 * parameter at its first match; otherwise it gathers RFC 2231 pieces by index and joins them from
 * index 0.
 */
#include "maildriver/mime/mime_fields.h"

#include <map>

#include "base/text.h"

namespace ql::mail {
namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

std::string_view trimBlanks(std::string_view s) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only a value that both starts and ends with a double quote is unquoted. A backslash takes the
// next byte as it is: "a\"b" gives a"b.
std::string unquoted(std::string_view raw) {
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::string(raw);
  raw = raw.substr(1, raw.size() - 2);
  std::string out;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] == '\\' && k + 1 < raw.size()) ++k;
    out += raw[k];
  }
  return out;
}

std::string percentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t k = 0; k < s.size(); ++k) {
    // Only a % followed by two hex digits is decoded ("%2F" gives byte 0x2F); any other % is
    // copied.
    if (s[k] == '%' && k + 2 < s.size() && ql::hexDigitValue(s[k + 1]) >= 0 && ql::hexDigitValue(s[k + 2]) >= 0) {
      out += static_cast<char>(ql::hexDigitValue(s[k + 1]) * 16 + ql::hexDigitValue(s[k + 2]));
      k += 2;
    } else {
      out += s[k];
    }
  }
  return out;
}

}  // namespace

const HeaderField* findField(const std::vector<HeaderField>& fields, std::string_view name) {
  for (const auto& f : fields)
    if (equalsAsciiNoCase(f.name, name)) return &f;
  return nullptr;
}

std::string mediaTypeOf(std::string_view contentType, std::string_view fallback) {
  auto semi = contentType.find(';');
  std::string_view t = trimBlanks(contentType.substr(0, semi));
  auto slash = t.find('/');
  // "text/plain" passes; "text" or "a/b/c" give the fallback.
  if (slash == std::string_view::npos || t.find('/', slash + 1) != std::string_view::npos)
    return std::string(fallback);
  std::string out;
  out.reserve(t.size());
  for (char c : t) out += asciiLower(c);
  return out;
}

std::optional<std::string> fieldParameter(std::string_view v, std::string_view name) {
  // RFC 2231 pieces: name*, name*0, name*0*, name*1 ... (index, percent-encoded, text).
  std::map<int, std::pair<bool, std::string>> pieces;
  // Skip the leading value (media type, disposition type) up to the first ";".
  std::size_t i = v.find(';');
  while (i != std::string_view::npos && i < v.size()) {
    ++i;  // behind ";"
    // One parameter runs to the next ";" outside quotes.
    std::size_t j = i;
    bool quoted = false;
    while (j < v.size() && (quoted || v[j] != ';')) {
      // Inside quotes a backslash skips the next byte, so an escaped quote or ";" does not end the
      // parameter.
      if (v[j] == '\\' && quoted && j + 1 < v.size()) ++j;
      else if (v[j] == '"') quoted = !quoted;
      ++j;
    }
    std::string_view param = v.substr(i, j - i);
    i = j;
    auto eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trimBlanks(param.substr(0, eq));
    std::string value = unquoted(trimBlanks(param.substr(eq + 1)));
    if (equalsAsciiNoCase(key, name)) return value;
    // Past this check only keys of the form name* plus a rest are left. For "filename",
    // "filename*" gives ext "" (encoded, index 0), "filename*1" gives "1" (plain), and
    // "filename*0*" gives "0*" (encoded, index 0).
    if (key.size() <= name.size() || key[name.size()] != '*' || !equalsAsciiNoCase(key.substr(0, name.size()), name))
      continue;
    std::string_view ext = key.substr(name.size() + 1);  // "", "*"-less index, or index "*"
    bool encoded = ext.empty() || ext.back() == '*';
    if (!ext.empty() && ext.back() == '*') ext.remove_suffix(1);
    int index = 0;
    if (!ext.empty()) {
      // Non-digits or more than three digits skip the piece, which keeps stoi within int.
      if (ext.size() > 3 || ext.find_first_not_of("0123456789") != std::string_view::npos) continue;
      index = std::stoi(std::string(ext));
    }
    // For a repeated index emplace keeps the first piece.
    pieces.emplace(index, std::make_pair(encoded, std::move(value)));
  }
  if (pieces.empty()) return std::nullopt;
  std::string out;
  int expected = 0;
  for (auto& [index, piece] : pieces) {
    // Joining stops at the first gap: pieces 0, 1 and 3 give only 0 and 1, and pieces without
    // index 0 give an empty text.
    if (index != expected++) break;
    std::string_view text = piece.second;
    // Only an encoded piece 0 carries charset'language' in front. That prefix is cut when both
    // quotes are present, and the charset is not used.
    if (piece.first && index == 0) {  // charset'language'text
      auto a = text.find('\'');
      auto b = a == std::string_view::npos ? a : text.find('\'', a + 1);
      if (b != std::string_view::npos) text.remove_prefix(b + 1);
    }
    out += piece.first ? percentDecoded(text) : std::string(text);
  }
  return out;
}

}  // namespace ql::mail
