#include "base/params.h"

namespace ql {

std::string paramValue(std::string_view params, std::string_view key) {
  if (key.empty()) return {};
  auto at = params.find(key);
  if (at == std::string_view::npos) return {};
  auto from = at + key.size();
  auto to = params.find(';', from);
  return std::string(params.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
}

std::string withBackslash(std::string dir) {
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir;
}

std::string withoutBackslash(std::string dir) {
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir;
}

std::string resolveRelativeDir(std::string_view value, std::string_view base) {
  if (value.substr(0, 3) == "..\\") return std::string(base) + std::string(value.substr(3));
  return std::string(value);
}

}  // namespace ql
