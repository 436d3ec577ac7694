#pragma once
// A message's header as the driver stores it: lines "name: value" ending in CR LF, unfolded,
// tabs turned into blanks, encoded words decoded.
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace ql::mail {

// Most header bytes read from a message file; the rest of an endless header is not read.
inline constexpr std::size_t kMaxHeaderTextBytes = 4 * 1024 * 1024;

// The header lines of a raw message file (up to the first empty line or the end), each ending
// in CR LF; std::nullopt when the file cannot be read.
std::optional<std::string> readRawHeader(const std::string& path);
// The same from a message held in memory.
std::optional<std::string> readRawHeader(std::istream& in);

// Folded lines joined with one blank, leading blanks and tabs of every line removed; text
// behind the last CR LF dropped.
std::string unfoldHeader(std::string_view raw);

// Unfolded, tabs to blanks, encoded words decoded.
std::string prepareHeaderText(std::string_view raw);

// Value of the first line "name:" (name compared ignoring case), leading characters of code 32
// and below removed; empty when missing.
std::string headerValue(std::string_view headerText, std::string_view name);

// Header lines of a message file, prepared; std::nullopt when the file cannot be read.
std::optional<std::string> readMessageHeader(const std::string& path);

}  // namespace ql::mail
