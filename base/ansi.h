#pragma once
// Texts exchanged with the client are single bytes in the ANSI code page 1252.
// Our sources are UTF-8; these convert between the two.
#include <string>
#include <string_view>

namespace ql {

// UTF-8 to code page 1252. Characters 1252 cannot hold become '?'; malformed UTF-8 bytes are
// taken as 1252 bytes as they stand, so text that was already ANSI passes unchanged.
std::string utf8ToAnsi(std::string_view utf8);

// Code page 1252 to UTF-8. The five bytes 1252 leaves undefined map to the C1 controls.
std::string ansiToUtf8(std::string_view ansi);

}  // namespace ql
