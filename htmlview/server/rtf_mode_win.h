#pragma once
// HTML2RTF: the converter's one call, in a file of its own so that the program builds without
// the converter (then the mode writes nothing, as for any failure).
#include <string>

namespace ql::htmlserver {

bool htmlToRtf(const std::string& input, const std::string& output);

}  // namespace ql::htmlserver
