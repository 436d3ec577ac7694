#include "base/random_source.h"

#include <chrono>

namespace ql {

SeededRandom::SeededRandom()
    : state_(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) |
             1u) {}

double SeededRandom::uniform() {
  // xorshift64*: plenty for picking file numbers.
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return static_cast<double>((state_ * 0x2545F4914F6CDD1DULL) >> 11) / 9007199254740992.0;
}

}  // namespace ql
