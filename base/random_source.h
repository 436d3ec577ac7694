#pragma once
// Uniform numbers for picking free file names, behind an interface so that tests can script them.
#include <cstdint>

namespace ql {

// Source of uniform numbers in [0, 1).
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual double uniform() = 0;
};

// A uniform [0, 1) generator seeded from the clock, as each run seeds its own.
class SeededRandom final : public RandomSource {
 public:
  SeededRandom();
  double uniform() override;

 private:
  std::uint64_t state_;
};

}  // namespace ql
