#pragma once
// Small decoders for header-derived texts: percent-encoded content IDs, UTF-8 text parts.
#include <string>
#include <string_view>

namespace ql::mail {

// "+" becomes a blank and "%XY" the character of that hexadecimal code (the value of the
// leading hex digits of the two characters, 0 when there are none); a "%" with fewer than two
// characters behind it is dropped. A blank text stays as it is.
std::string percentDecode(std::string_view text);

// UTF-8 to code page 1252. Every well-formed sequence (two to four bytes, continuation bytes
// checked) becomes its character, '?' when 1252 has none; a byte that starts no well-formed
// sequence is taken as the 1252 character of that code. Control characters other than TAB,
// LF and CR become the character of code 255.
std::string utf8TextToAnsi(std::string_view text);

// Content-ID value: trimmed, one trailing ">" and one leading "<" removed, percent-decoded.
std::string contentIdOf(std::string_view value);

}  // namespace ql::mail
