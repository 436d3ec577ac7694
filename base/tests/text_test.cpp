#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, ReplaceAllIsOnePass) {
  EXPECT_EQ(ql::replaceAll("%1 und %1", "%1", "a%1"), "a%1 und a%1");
  EXPECT_EQ(ql::replaceAll("a\r\nb\r\n", "\r\n", " "), "a b ");
  EXPECT_EQ(ql::replaceAll("abc", "", "x"), "abc");
}

TEST(Text, CaseOfAnsiLetters) {
  EXPECT_EQ(ql::toUpperAnsi("quillo mailbox-manager \xE4\xF6\xFC"), "QUILLO MAILBOX-MANAGER \xC4\xD6\xDC");
  EXPECT_EQ(ql::toLowerAnsi("/FREE;\xC4"), "/free;\xE4");
  EXPECT_TRUE(ql::equalsNoCase("Pl\xFCgins", "PL\xDCGINS"));
  EXPECT_FALSE(ql::equalsNoCase("abc", "abcd"));
  EXPECT_EQ(ql::toUpperAnsi("\xF7\xDF"), "\xF7\xDF");  // division sign and sharp s stay
}

TEST(Text, NumbersAndSplitting) {
  EXPECT_EQ(ql::toInt("99"), 99);
  EXPECT_EQ(ql::toInt(" -5 "), -5);
  EXPECT_EQ(ql::toInt("12a", -1), -1);
  EXPECT_EQ(ql::toInt("", 7), 7);
  EXPECT_EQ(ql::split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(ql::leadingInt("12abc"), 12);
  EXPECT_EQ(ql::leadingInt(" -3,1"), -3);
  EXPECT_EQ(ql::leadingInt("x1"), 0);
  EXPECT_EQ(ql::leadingInt("99999999999999999999999"), ql::leadingInt("9999999999999999"));
  EXPECT_EQ(ql::split("", ','), (std::vector<std::string>{""}));
}

}  // namespace
