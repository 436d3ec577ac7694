#pragma once
// GnuPG's secret key files ("private-keys-v1.d"). Newer GnuPG writes them in its extended
// form (name: value lines, the key as a readable S-expression under "Key:"); the engine reads
// the older form, the key alone as a canonical S-expression. These turn one into the other.
#include <string>
#include <string_view>

namespace pgpsdk {

// The canonical form of a readable S-expression; false when it is malformed.
bool canonicalSexp(std::string_view readable, std::string& canonical);

// The key of a secret key file in either form, canonical; false when there is none.
bool g10KeyOfFile(std::string_view content, std::string& canonical);

}  // namespace pgpsdk
