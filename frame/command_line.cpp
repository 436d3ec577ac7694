#include "frame/command_line.h"

namespace ql::frame {

std::optional<std::string> paramFileOf(std::string_view args, std::string_view prefix) {
  // Too short for both prefix and suffix gives nothing.
  if (args.size() < prefix.size() + kSuffix.size()) return std::nullopt;
  if (args.substr(0, prefix.size()) != prefix) return std::nullopt;
  if (args.substr(args.size() - kSuffix.size()) != kSuffix) return std::nullopt;
  // Example: args "A;C:\p.ini\EC" with prefix "A;" give "C:\p.ini".
  return std::string(args.substr(prefix.size(), args.size() - prefix.size() - kSuffix.size()));
}

std::string argumentsOf(std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
  // A quoted program name ends at its closing quote; with no closing quote everything is consumed
  // and the arguments are empty.
  if (i < raw.size() && raw[i] == '"') {
    auto close = raw.find('"', i + 1);
    i = close == std::string_view::npos ? raw.size() : close + 1;
  } else {
    while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t') ++i;
  }
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
  return std::string(raw.substr(i));
}

std::string moduleArguments(std::string_view prefix, std::string_view paramFile) {
  std::string out(prefix);
  out += paramFile;
  out += kSuffix;
  return out;
}

}  // namespace ql::frame
