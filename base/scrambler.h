#pragma once
// The client's byte scrambler: XOR with a cyclic key whose bytes are raised by 17 on every pass
// through the key. Scrambling twice with the same key gives the input back.
#include <string>
#include <string_view>

namespace ql {

// The key the client uses for account files, the user list and the code-word list.
// Callers take it from their settings; this is the value they default to.
inline constexpr std::string_view kDefaultScramblerKey = "Qe3{ #mR;;";

std::string scramble(std::string_view data, std::string_view key);

}  // namespace ql
