#include "base/scrambler.h"

#include <cstdint>

namespace ql {

std::string scramble(std::string_view data, std::string_view key) {
  std::string out(data);
  if (key.empty()) return out;
  const std::size_t n = key.size();
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto k = static_cast<std::uint8_t>(key[i % n]);
    auto s = static_cast<std::uint8_t>(k + 17 * (i / n) + 17);  // mod 256 by the cast
    out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) ^ s);
  }
  return out;
}

}  // namespace ql
