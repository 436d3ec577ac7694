/*
 * Decodes HTML bytes into UTF-8. decodeDocument picks the charset: a byte-order mark first, then
 * the declared label, then a <meta> found by metaCharset, then a check for well-formed UTF-8.
 * decodeAs then turns the bytes into UTF-8, building UTF-8 with nextCodePoint and appendUtf8 or
 * taking it from the 8-bit tables. In every path a NUL character comes out as U+FFFD.
 */
#include "htmlview/engine/charset.h"

#include <cctype>

#include "base/ansi.h"
#include "htmlview/engine/tables.h"

namespace ql::html {

namespace {

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Charset named after "charset" in a text such as `text/html; charset="utf-8"`.
Charset charsetAfterKeyword(std::string_view lower) {
  auto at = lower.find("charset");
  if (at == std::string_view::npos) return Charset::Unknown;
  std::size_t i = at + 7;
  while (i < lower.size() && isSpace(lower[i])) ++i;
  // "charset" without a following '=' declares nothing.
  if (i >= lower.size() || lower[i] != '=') return Charset::Unknown;
  ++i;
  while (i < lower.size() && isSpace(lower[i])) ++i;
  if (i < lower.size() && (lower[i] == '"' || lower[i] == '\'')) ++i;
  std::size_t end = i;
  while (end < lower.size() && !isSpace(lower[end]) && lower[end] != ';' && lower[end] != '"' &&
         lower[end] != '\'' && lower[end] != '>' && lower[end] != '/')
    ++end;
  return charsetOfLabel(lower.substr(i, end - i));
}

// True only when there is at least one byte of 0x80 or more and every such sequence decodes; pure
// ASCII gives false.
bool wellFormedUtf8WithHighChars(std::string_view bytes) {
  bool high = false;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    high = true;
    std::size_t before = pos;
    char32_t cp = nextCodePoint(bytes, pos);
    // nextCodePoint returns U+FFFD both for malformed input and for a real encoded U+FFFD, so the
    // three source bytes tell the two apart.
    if (cp == 0xFFFD && bytes.substr(before, 3) != "\xEF\xBF\xBD") return false;
  }
  return high;
}

// A trailing odd byte is ignored, because the loop reads whole 16-bit units only.
std::string decodeUtf16(std::string_view bytes, bool little) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) -> char32_t {
    unsigned char a = bytes[i], b = bytes[i + 1];
    return little ? (b << 8 | a) : (a << 8 | b);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    // A high surrogate followed by a low one becomes one code point; for example D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate reaches appendUtf8, which turns
    // it into U+FFFD.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      char32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo < 0xE000) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    appendUtf8(out, u == 0 ? 0xFFFD : u);
  }
  return out;
}

}  // namespace

// Writes 1 to 4 bytes by size; for example 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The lead bytes C0, C1 and F5 to FF, and any stray continuation byte, take the else branch and
// consume one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
  unsigned char c = text[pos++];
  if (c < 0x80) return c;
  int more;
  char32_t cp;
  char32_t least;
  if (c >= 0xC2 && c <= 0xDF) {
    more = 1, cp = c & 0x1F, least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    more = 2, cp = c & 0x0F, least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    more = 3, cp = c & 0x07, least = 0x10000;
  } else {
    return 0xFFFD;
  }
  std::size_t p = pos;
  for (int i = 0; i < more; ++i, ++p) {
    // On a missing continuation byte, `pos` stops at that byte, so it is read again as the start
    // of the next sequence.
    if (p >= text.size() || (static_cast<unsigned char>(text[p]) & 0xC0) != 0x80) {
      pos = p;
      return 0xFFFD;
    }
    cp = cp << 6 | (static_cast<unsigned char>(text[p]) & 0x3F);
  }
  pos = p;
  // This rejects overlong forms (E0 80 80 gives 0, below 0x800), encoded surrogates (ED A0 80
  // gives D800) and values past U+10FFFF (F4 90 80 80).
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0xFFFD;
  return cp;
}

// Labels are compared after ASCII lowercasing and trimming, so " UTF-8 " gives Utf8.
Charset charsetOfLabel(std::string_view label) {
  std::string l = lowerAscii(label);
  while (!l.empty() && isSpace(l.back())) l.pop_back();
  while (!l.empty() && isSpace(l.front())) l.erase(0, 1);
  if (l == "utf-8" || l == "utf8" || l == "unicode-1-1-utf-8") return Charset::Utf8;
  if (l == "iso-8859-1" || l == "iso8859-1" || l == "iso_8859-1" || l == "latin1" || l == "l1" ||
      l == "windows-1252" || l == "cp1252" || l == "x-cp1252" || l == "us-ascii" || l == "ascii" ||
      l == "ansi_x3.4-1968" || l == "iso-ir-100" || l == "cp819")
    return Charset::Windows1252;
  if (l == "iso-8859-15" || l == "iso8859-15" || l == "iso_8859-15" || l == "latin-9" ||
      l == "latin9" || l == "l9")
    return Charset::Iso8859_15;
  if (l == "iso-8859-2" || l == "iso8859-2" || l == "iso_8859-2" || l == "latin2" || l == "l2")
    return Charset::Iso8859_2;
  if (l == "windows-1250" || l == "cp1250" || l == "x-cp1250") return Charset::Windows1250;
  // "utf-16" with no byte order named is taken as little-endian.
  if (l == "utf-16le" || l == "utf-16") return Charset::Utf16LE;
  if (l == "utf-16be") return Charset::Utf16BE;
  return Charset::Unknown;
}

// Each "<meta" tag in the first 4096 bytes is scanned up to its '>' (or the end of that window); a
// tag with an unknown label does not stop the search.
Charset metaCharset(std::string_view bytes) {
  std::string head = lowerAscii(bytes.substr(0, 4096));
  std::size_t at = 0;
  while ((at = head.find("<meta", at)) != std::string::npos) {
    auto end = head.find('>', at);
    std::string_view tag(head.data() + at, (end == std::string::npos ? head.size() : end) - at);
    Charset c = charsetAfterKeyword(tag);
    if (c != Charset::Unknown) return c;
    at += 5;
  }
  return Charset::Unknown;
}

std::string decodeAs(std::string_view bytes, Charset charset) {
  std::string out;
  switch (charset) {
    case Charset::Utf8: {
      out.reserve(bytes.size());
      std::size_t pos = 0;
      while (pos < bytes.size()) {
        char32_t cp = nextCodePoint(bytes, pos);
        // A NUL character is written as U+FFFD in this path too, as in every other path.
        appendUtf8(out, cp == 0 ? 0xFFFD : cp);
      }
      return out;
    }
    case Charset::Utf16LE:
    case Charset::Utf16BE:
      return decodeUtf16(bytes, charset == Charset::Utf16LE);
    case Charset::Windows1250:
      out.reserve(bytes.size());
      // Bytes below 0x80 pass through as ASCII; only the upper half goes through the 1250 table.
      for (unsigned char c : bytes) appendUtf8(out, c == 0 ? 0xFFFD : c < 0x80 ? c : windows1250High(c));
      return out;
    case Charset::Iso8859_2:
    case Charset::Iso8859_15:
      out.reserve(bytes.size());
      for (unsigned char c : bytes) {
        if (c == 0)
          appendUtf8(out, 0xFFFD);
        else if (c < 0xA0)
          appendUtf8(out, c);
        else
          appendUtf8(out, charset == Charset::Iso8859_2 ? iso8859_2High(c) : iso8859_15High(c));
      }
      return out;
    case Charset::Windows1252:
    case Charset::Unknown:
      break;
  }
  out = ansiToUtf8(bytes);
  std::string clean;
  // Fast path: when the converted text holds no NUL, it is returned as it is; otherwise it is
  // copied with each NUL replaced.
  if (out.find('\0') == std::string::npos) return out;
  for (char c : out) {
    if (c == '\0')
      clean += "\xEF\xBF\xBD";
    else
      clean += c;
  }
  return clean;
}

std::string decodeDocument(std::string_view bytes, std::string_view declaredLabel) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return decodeAs(bytes.substr(3), Charset::Utf8);
  if (bytes.substr(0, 2) == "\xFF\xFE") return decodeAs(bytes.substr(2), Charset::Utf16LE);
  if (bytes.substr(0, 2) == "\xFE\xFF") return decodeAs(bytes.substr(2), Charset::Utf16BE);
  Charset c = declaredLabel.empty() ? Charset::Unknown : charsetOfLabel(declaredLabel);
  // a declared UTF-16 without a mark on 8-bit text is a mislabel: the <meta> decides then
  if (c == Charset::Utf16LE || c == Charset::Utf16BE) c = Charset::Unknown;
  if (c == Charset::Unknown) c = metaCharset(bytes);
  // A <meta> readable as ASCII means the bytes are not UTF-16, so a UTF-16 label there is taken as
  // UTF-8.
  if (c == Charset::Utf16LE || c == Charset::Utf16BE) c = Charset::Utf8;
  // With no declaration at all, for example a text whose accented letters form valid UTF-8 becomes
  // Utf8, while pure ASCII or bytes that are not valid UTF-8 become 1252.
  if (c == Charset::Unknown) c = wellFormedUtf8WithHighChars(bytes) ? Charset::Utf8 : Charset::Windows1252;
  return decodeAs(bytes, c);
}

}  // namespace ql::html
