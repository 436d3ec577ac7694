#include "base/scrambler.h"

#include <gtest/gtest.h>

namespace {

TEST(Scrambler, IsItsOwnInverseAndRaisesTheKeyEachPass) {
  const std::string plain = "POPServer=pop.example.test\r\nPassword=geheim\r\n";
  auto scrambled = ql::scramble(plain, ql::kDefaultScramblerKey);
  EXPECT_NE(scrambled, plain);
  EXPECT_EQ(ql::scramble(scrambled, ql::kDefaultScramblerKey), plain);

  // first pass: key byte + 17; the 11th byte starts the second pass: key byte 1 + 34
  const std::string zeros(21, '\0');
  auto s = ql::scramble(zeros, ql::kDefaultScramblerKey);
  EXPECT_EQ(static_cast<unsigned char>(s[0]), static_cast<unsigned char>('Q' + 17));
  EXPECT_EQ(static_cast<unsigned char>(s[10]), static_cast<unsigned char>('Q' + 34));
  EXPECT_EQ(static_cast<unsigned char>(s[20]), static_cast<unsigned char>('Q' + 51));
}

TEST(Scrambler, WrapsAroundAndLeavesEmptyInputsAlone) {
  const std::string zeros(10 * 16, '\0');
  auto s = ql::scramble(zeros, "\xF0");  // 0xF0 + 17*k wraps modulo 256
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 0x01);
  EXPECT_EQ(static_cast<unsigned char>(s[1]), 0x12);
  EXPECT_EQ(ql::scramble("", "key"), "");
  EXPECT_EQ(ql::scramble("text", ""), "text");
}

}  // namespace
