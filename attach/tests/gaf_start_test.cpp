#include <gtest/gtest.h>

#include "attach/gaf_start_contract.h"
#include "attach/quick_view.h"

namespace ql::attach {
namespace {

TEST(GafStart, CommandLine) {
  struct Case {
    const char* args;
    bool ok;
    std::int64_t disable, owner;
    const char* file;
  } cases[] = {
      {"QLGAF;123;456;C:\\Temp\\gaf.tmp", true, 123, 456, "C:\\Temp\\gaf.tmp"},
      {" QLGAF ; 7 ; 8 ; C:\\Mit Blank\\x.tmp ", true, 7, 8, "C:\\Mit Blank\\x.tmp"},
      {"\"QLGAF;1;2;C:\\a b\\x\"", true, 1, 2, "C:\\a b\\x"},
      {"QLGAF", true, 0, 0, ""},
      {"qlgaf;1;2;x", false, 0, 0, ""},
      {"QLGAFX;1;2;x", false, 0, 0, ""},
      {"", false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto s = parseGafArguments(c.args);
    ASSERT_EQ(s.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(s->disableWindow, c.disable);
    EXPECT_EQ(s->ownerWindow, c.owner);
    EXPECT_EQ(s->exchangeFile, c.file);
    auto again = parseGafArguments(gafArguments(*s));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->exchangeFile, s->exchangeFile);
    EXPECT_EQ(again->ownerWindow, s->ownerWindow);
    EXPECT_EQ(again->disableWindow, s->disableWindow);
  }
}

TEST(GafStart, ViewerStart) {
  EXPECT_EQ(viewerParameters(65794, "C:\\Mit Blank\\Brief.doc"), ";-1;0;65794;65794;C:\\Mit Blank\\Brief.doc;1;");
  EXPECT_EQ(viewerProgram("C:\\Programme\\Quillo\\"), "C:\\Programme\\Quillo\\plugins\\qlqview.exe");
  EXPECT_EQ(viewerArguments("C:\\Temp Dir\\tmp1A.tmp"), "\"QLQVIEW32;C:\\Temp Dir\\tmp1A.tmp;\"");
}

}  // namespace
}  // namespace ql::attach
