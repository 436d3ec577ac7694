/*
 * Checks the WM_COPYDATA text round trip and the reading of notification codes from wParam as
 * signed 16-bit values.
 */
#include <gtest/gtest.h>

#include "frame/codes.h"
#include "frame/copydata.h"

namespace {

TEST(Notifications, CopyDataPadding) {
  struct Case { std::size_t chars; std::size_t bytes; };
  // Each case pairs a text length with the byte count copyDataBytes must give, for example 18
  // characters in 19 bytes and 19 characters in 21; every text reads back unchanged.
  const Case cases[] = {{0, 1}, {18, 19}, {19, 21}, {20, 21}, {51, 53}, {83, 85}, {84, 85}};
  for (const auto& c : cases) {
    auto bytes = ql::frame::copyDataBytes(std::string(c.chars, 'x'));
    EXPECT_EQ(bytes.size(), c.bytes) << c.chars;
    EXPECT_EQ(ql::frame::copyDataText(bytes.data(), bytes.size()), std::string(c.chars, 'x'));
  }
  EXPECT_EQ(ql::frame::copyDataText("ab\0cd", 5), "ab");
  EXPECT_EQ(ql::frame::copyDataText("abc", 2), "ab");  // no NUL: cbData rules
}

TEST(Notifications, CodesAreSigned16Bit) {
  // 0xA61D is 42525, and read as signed 16 bits it becomes 42525 − 65536 = −23011; the high bits
  // of 0xFFFFA61D are ignored.
  EXPECT_EQ(ql::frame::codeFromWParam(0xA61D), -23011);
  EXPECT_EQ(ql::frame::codeFromWParam(0xFFFFA61D), ql::frame::kRunEnded);
  EXPECT_EQ(ql::frame::codeFromWParam(static_cast<std::uintptr_t>(-19004)), -19004);
  EXPECT_EQ(ql::frame::codeFromWParam(5), 5);
}

}  // namespace
