#pragma once
// Text payloads of WM_COPYDATA notifications, as the main program expects them.
#include <cstddef>
#include <string>
#include <string_view>

namespace ql::frame {

// The ANSI text and a NUL; a second NUL when the byte count less 20 is a multiple of 32
// (the main program's reader relies on it).
std::string copyDataBytes(std::string_view ansiText);

// What a receiver makes of cbData bytes: the text up to the first NUL.
std::string copyDataText(const char* data, std::size_t size);

}  // namespace ql::frame
