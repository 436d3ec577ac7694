#include "qlpgp/passphrase/passphrase_cache.h"

#include "base/scrambler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

namespace ql::qlpgp {
namespace {

// The rule written out with 1-based positions: character i is XORed with
// (code(k[((i-1) mod L)+1]) + 17 * (((i-1) div L) + 1)) mod 256.
std::string scrambleByRule(const std::string& t, const std::string& k) {
  if (t.empty() || k.empty()) return {};
  std::string out;
  const std::size_t L = k.size();
  for (std::size_t i = 1; i <= t.size(); ++i) {
    const unsigned kc = static_cast<unsigned char>(k[(i - 1) % L]);
    const unsigned s = (kc + 17 * ((i - 1) / L + 1)) % 256;
    out += static_cast<char>(static_cast<unsigned char>(t[i - 1]) ^ s);
  }
  return out;
}

TEST(PassphraseScrambler, FollowsTheRuleAndComesBackWhenAppliedTwice) {
  struct Case {
    std::string text;
    std::string key;
  };
  const Case cases[] = {
      {"geheim", " 12 34"},
      {"a", " 1 2"},
      {std::string(70, 'x'), " 7 8"},                 // many passes through the key: 17 x pass wraps
      {"Kennwort mit \xe4\xf6\xfc und \xdf", " 2147483647 0"},
      {std::string("\x00\xff\x80 ", 4), " 99 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    const std::string s = scramble(c.text, c.key);
    EXPECT_EQ(s, scrambleByRule(c.text, c.key));
    EXPECT_NE(s, c.text);
    EXPECT_EQ(scramble(s, c.key), c.text);
  }
  EXPECT_EQ(scramble("", " 1 2"), "");
}

TEST(PassphraseScrambler, KeysAreTwoNumbersBelow2To31EachAfterABlank) {
  const std::regex form(R"( (\d+) (\d+))");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string key = makeScramblerKey();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(key, m, form)) << key;
    for (int g = 1; g <= 2; ++g) {
      const std::string number = m[g].str();
      EXPECT_TRUE(number == "0" || number[0] != '0') << key;
      EXPECT_LT(std::strtoull(number.c_str(), nullptr, 10), 0x80000000ull) << key;
    }
    seen.insert(key);
  }
  // Random keys: 200 draws from 2^62 values do not repeat.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(PassphraseRandom, StaysBelowTheBoundAndReachesEveryValue) {
  for (std::uint32_t bound : {1u, 2u, 10u, 45u}) {
    std::set<std::uint32_t> values;
    for (int i = 0; i < 4000; ++i) {
      const std::uint32_t v = randomBelow(bound);
      ASSERT_LT(v, bound);
      values.insert(v);
    }
    EXPECT_EQ(values.size(), bound);
  }
  EXPECT_EQ(randomBelow(0), 0u);
}

TEST(PassphraseCache, StoresScrambledAndForgetsWithWiping) {
  PassphraseCache cache;
  EXPECT_FALSE(cache.cached());
  EXPECT_EQ(cache.passphrase(), "");

  const std::string secrets[] = {"correct horse", "x", "Stra\xdf" "e 12 \xe4\xf6"};
  std::string previousKey;
  for (const auto& secret : secrets) {
    SCOPED_TRACE(secret);
    cache.store(secret);
    EXPECT_TRUE(cache.cached());
    EXPECT_EQ(cache.passphrase(), secret);
    // held scrambled, never as the text itself, with a new key each time
    EXPECT_EQ(cache.scrambledForTest().size(), secret.size());
    EXPECT_EQ(cache.scrambledForTest().find(secret), std::string::npos);
    EXPECT_EQ(cache.scrambledForTest(), scramble(secret, cache.keyForTest()));
    EXPECT_NE(cache.keyForTest(), previousKey);
    previousKey = cache.keyForTest();
  }

  cache.forget();
  EXPECT_FALSE(cache.cached());
  EXPECT_EQ(cache.passphrase(), "");
  EXPECT_TRUE(cache.scrambledForTest().empty());
  EXPECT_TRUE(cache.keyForTest().empty());
}

TEST(PassphraseCache, WipeOverwritesTheBytesInPlace) {
  // A long text lives on the heap: after wiping, the same buffer holds only zeros.
  std::string text(64, 'p');
  const char* buffer = text.data();
  const std::size_t size = text.size();
  wipe(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.data(), buffer);  // clear() keeps the capacity
  for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(buffer[i], '\0') << i;
}

}  // namespace
}  // namespace ql::qlpgp
