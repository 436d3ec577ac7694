/*
 * Keeps a cached passphrase only in scrambled form. store makes a fresh random key for each
 * passphrase and scrambles with it. passphrase() applies scramble with the same key to get the
 * text back. forget overwrites both strings before emptying them.
 */
#include "qlpgp/passphrase/passphrase_cache.h"

#include "base/scrambler.h"

#include <chrono>
#include <random>

namespace ql::qlpgp {
namespace {

// One generator is shared by every caller in the process; its seed is taken on first call only.
std::mt19937& generator() {
  // Seeded from the time of day (microseconds since midnight), once per process.
  static std::mt19937 gen([] {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    return static_cast<std::uint32_t>(us % (24LL * 3600 * 1000000));
  }());
  return gen;
}

}  // namespace

std::uint32_t randomBelow(std::uint32_t bound) {
  // Returns 0 for a zero bound rather than letting bound - 1 wrap round to the largest value.
  if (bound == 0) return 0;
  return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(generator());
}

std::string makeScramblerKey() {
  constexpr std::uint32_t kBelow = 0x80000000u;
  // Example: draws of 17 and 42 give " 17 42".
  return " " + std::to_string(randomBelow(kBelow)) + " " + std::to_string(randomBelow(kBelow));
}

void wipe(std::string& text) {
  // Writing through a volatile pointer keeps the stores from being dropped as dead before clear().
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

PassphraseCache::~PassphraseCache() { forget(); }

void PassphraseCache::store(const std::string& passphrase) {
  // Forgets the old entry first, so its key and scrambled bytes are overwritten before they are
  // replaced.
  forget();
  key_ = makeScramblerKey();
  scrambled_ = scramble(passphrase, key_);
  cached_ = true;
}

std::string PassphraseCache::passphrase() const {
  if (!cached_) return {};
  return scramble(scrambled_, key_);
}

void PassphraseCache::forget() {
  wipe(scrambled_);
  wipe(key_);
  cached_ = false;
}

}  // namespace ql::qlpgp
