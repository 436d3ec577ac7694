#pragma once
// The argument conventions of the ImportMail entry: hex-encoded texts in, a fixed-capacity
// result text out.
#include <cstddef>
#include <string>
#include <string_view>

namespace ql::mail {

// Each pair of hexadecimal digits back to the character of that code; an incomplete or
// non-hex pair is dropped.
std::string decodeHexArgument(std::string_view hex);

// The keep-date flag: the first line of sReserved read as a number, set when not 0.
bool keepDateFlag(std::string_view reserved);

// Writes `text`, a character 0 and blanks into a buffer of `capacity` characters; what does not
// fit is cut (then the 0 is missing too).
void fillResultText(char* buffer, std::size_t capacity, std::string_view text);

}  // namespace ql::mail
