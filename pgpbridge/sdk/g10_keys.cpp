#include "pgpbridge/sdk/g10_keys.h"

#include <cctype>

namespace pgpsdk {

namespace {

bool isTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-./_:*+=").find(c) != std::string_view::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void appendAtom(std::string& out, std::string_view bytes) {
  out += std::to_string(bytes.size());
  out += ':';
  out.append(bytes);
}

}  // namespace

bool canonicalSexp(std::string_view s, std::string& out) {
  out.clear();
  int depth = 0;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '(') {
      out += '(';
      ++depth;
      ++i;
    } else if (c == ')') {
      if (--depth < 0) return false;
      out += ')';
      ++i;
    } else if (c == '#') {
      std::string bytes;
      int high = -1;
      for (++i; i < s.size() && s[i] != '#'; ++i) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) continue;
        int v = hexValue(s[i]);
        if (v < 0) return false;
        if (high < 0) high = v;
        else bytes += static_cast<char>(high * 16 + v), high = -1;
      }
      if (i >= s.size() || high >= 0) return false;
      ++i;
      appendAtom(out, bytes);
    } else if (c == '"') {
      std::string bytes;
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] != '\\') {
          bytes += s[i];
          continue;
        }
        if (++i >= s.size()) return false;
        switch (s[i]) {
          case 'n': bytes += '\n'; break;
          case 'r': bytes += '\r'; break;
          case 't': bytes += '\t'; break;
          case 'b': bytes += '\b'; break;
          case 'f': bytes += '\f'; break;
          case 'v': bytes += '\v'; break;
          case '\n': break;  // a line continued
          case 'x':
            if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return false;
            bytes += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
            break;
          default:
            if (s[i] >= '0' && s[i] <= '7' && i + 2 < s.size()) {
              bytes += static_cast<char>((s[i] - '0') * 64 + (s[i + 1] - '0') * 8 + (s[i + 2] - '0'));
              i += 2;
            } else {
              bytes += s[i];
            }
        }
      }
      if (i >= s.size()) return false;
      ++i;
      appendAtom(out, bytes);
    } else if (c == '|') {
      std::string bytes;
      unsigned acc = 0;
      int bits = 0;
      for (++i; i < s.size() && s[i] != '|'; ++i) {
        if (s[i] == '=' || std::isspace(static_cast<unsigned char>(s[i]))) continue;
        int v = base64Value(s[i]);
        if (v < 0) return false;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
          bits -= 8;
          bytes += static_cast<char>((acc >> bits) & 0xff);
        }
      }
      if (i >= s.size()) return false;
      ++i;
      appendAtom(out, bytes);
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      if (j < s.size() && s[j] == ':') {  // already canonical: length, colon, bytes
        size_t len = std::stoul(std::string(s.substr(i, j - i)));
        if (j + 1 + len > s.size()) return false;
        appendAtom(out, s.substr(j + 1, len));
        i = j + 1 + len;
      } else {
        size_t b = i;
        while (i < s.size() && isTokenChar(s[i])) ++i;
        appendAtom(out, s.substr(b, i - b));
      }
    } else if (isTokenChar(c)) {
      size_t b = i;
      while (i < s.size() && isTokenChar(s[i])) ++i;
      appendAtom(out, s.substr(b, i - b));
    } else {
      return false;
    }
  }
  return depth == 0 && !out.empty();
}

bool g10KeyOfFile(std::string_view content, std::string& canonical) {
  if (!content.empty() && content[0] == '(') {  // the older form is canonical already
    canonical.assign(content);
    return true;
  }
  std::string value;
  bool inKey = false;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t eol = content.find('\n', pos);
    std::string_view line = content.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? content.size() : eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bool continued = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (continued) {
      if (inKey) value += "\n" + std::string(line);
      continue;
    }
    inKey = line.size() >= 4 && (line.substr(0, 4) == "Key:" || line.substr(0, 4) == "key:");
    if (inKey) value = std::string(line.substr(4));
  }
  return !value.empty() && canonicalSexp(value, canonical);
}

}  // namespace pgpsdk
