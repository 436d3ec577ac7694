#include "base/params.h"

#include <gtest/gtest.h>

namespace {

TEST(ParamValue, LookupRule) {
  struct Case { const char* params; const char* key; const char* value; };
  const Case cases[] = {
      {"Check=a,b;ProgDir=C:\\Q;", "Check=", "a,b"},
      {"Check=a;ProgDir=C:\\Q", "ProgDir=", "C:\\Q"},         // last item without ";"
      {"Check=a;Check=b;", "Check=", "a"},                    // first occurrence wins
      {"check=a;", "Check=", ""},                             // case-sensitive
      {"XCheck=x;Check=y;", "Check=", "x"},                   // found anywhere, also inside a key
      {"Modus=;", "Modus=", ""},
      {"", "UserDir=", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ql::paramValue(c.params, c.key), c.value) << c.params;
}

TEST(Directories, TrailingBackslashAndRelativeRule) {
  EXPECT_EQ(ql::withBackslash("C:\\Quillo"), "C:\\Quillo\\");
  EXPECT_EQ(ql::withBackslash("C:\\Quillo\\"), "C:\\Quillo\\");
  EXPECT_EQ(ql::withBackslash(""), "");
  EXPECT_EQ(ql::withoutBackslash("C:\\Quillo\\"), "C:\\Quillo");
  EXPECT_EQ(ql::resolveRelativeDir("..\\User\\anna\\", "C:\\Quillo\\"), "C:\\Quillo\\User\\anna\\");
  EXPECT_EQ(ql::resolveRelativeDir("D:\\anna\\", "C:\\Quillo\\"), "D:\\anna\\");
  EXPECT_EQ(ql::resolveRelativeDir(".\\anna\\", "C:\\Quillo\\"), ".\\anna\\");
}

}  // namespace
