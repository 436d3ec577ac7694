#include "importer/ini_text.h"

namespace ql::importer {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Calls `line` for every trimmed line of the first section of that name.
template <typename F>
void forSection(std::string_view ini, std::string_view section, F line) {
  bool inside = false, seen = false;
  std::size_t start = 0;
  while (start <= ini.size()) {
    std::size_t end = ini.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = ini.size();
    std::string_view l = trimmed(ini.substr(start, end - start));
    start = end + 1;
    if (!l.empty() && l.front() == '[') {
      if (inside) return;
      std::size_t close = l.find(']');
      std::string_view name = close == std::string_view::npos ? l.substr(1) : l.substr(1, close - 1);
      inside = !seen && equalNoCase(trimmed(name), section);
      seen = seen || inside;
      continue;
    }
    if (inside && !l.empty()) line(l);
  }
}

}  // namespace

std::vector<std::string> iniSectionLines(std::string_view ini, std::string_view section) {
  std::vector<std::string> lines;
  forSection(ini, section, [&](std::string_view l) { lines.emplace_back(l); });
  return lines;
}

std::string iniValue(std::string_view ini, std::string_view section, std::string_view key, const std::string& fallback) {
  std::string value = fallback;
  bool found = false;
  forSection(ini, section, [&](std::string_view l) {
    const std::size_t eq = l.find('=');
    if (found || eq == std::string_view::npos || !equalNoCase(trimmed(l.substr(0, eq)), key)) return;
    value = std::string(trimmed(l.substr(eq + 1)));
    found = true;
  });
  return value;
}

}  // namespace ql::importer
