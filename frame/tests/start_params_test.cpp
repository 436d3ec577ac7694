/*
 * Checks the time-out's valid range of 1 to 99 seconds and the parsing of the login item.
 */
#include "frame/start_params.h"

#include <gtest/gtest.h>

namespace {

TEST(StartParams, MessageBoxTimeout) {
  struct Case { const char* value; int ms; };
  // "0", "100", "-5", the empty string and "abc" all fall outside 1 to 99 and give 0.
  const Case cases[] = {{"0", 0}, {"1", 1000}, {"99", 99000}, {"100", 0}, {"-5", 0}, {"", 0}, {"abc", 0}, {"20", 20000}};
  for (const auto& c : cases) EXPECT_EQ(ql::frame::msgBoxTimeoutMs(c.value), c.ms) << c.value;
}

TEST(StartParams, UserLoginItem) {
  ql::frame::UserLogin login;
  // The lower-case "userlogin=" is found because the key is compared in upper case, and the item
  // need not come first on the line.
  ASSERT_TRUE(ql::frame::parseUserLogin("Check=a; userlogin=Anna,ge,heim;", login));
  EXPECT_EQ(login.name, "Anna");
  EXPECT_EQ(login.password, "ge,heim");
  ASSERT_TRUE(ql::frame::parseUserLogin("USERLOGIN=Bert;", login));
  EXPECT_EQ(login.name, "Bert");
  EXPECT_EQ(login.password, "");
  EXPECT_FALSE(ql::frame::parseUserLogin("USERLOGIN=Anna,pw", login));  // not closed by ";"
  EXPECT_FALSE(ql::frame::parseUserLogin("Check=a;", login));
}

}  // namespace
