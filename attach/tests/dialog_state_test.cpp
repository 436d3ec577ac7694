#include "attach/dialog_state.h"

#include <gtest/gtest.h>

namespace ql::attach {
namespace {

TEST(DialogState, ReadsTheSection) {
  struct Case {
    const char* text;
    DialogState state;
  } cases[] = {
      {"", {}},
      {"[GetAttach]\r\nPath=C:\\Daten\r\nPos=10,20,600,400\r\nViewStyle=1\r\n",
       {"C:\\Daten", false, WindowPlace{10, 20, 600, 400}, kViewDetails}},
      {"[other]\r\nPath=C:\\Falsch\r\n[getattach]\r\n path = ::{450D8FBA};1 \r\nVIEWSTYLE=0\r\n",
       {"::{450D8FBA}", true, std::nullopt, kViewLargeIcons}},
      {"[GetAttach]\nPos=1,2,0,4\nViewStyle=7\n", {}},
      {"[GetAttach]\r\nPos=a,b,c,d\r\nViewStyle=x\r\n", {}},
      {"[GetAttach]\r\nPath=C:\\A;0\r\nPos=-5,-6,300,200\r\n", {"C:\\A", false, WindowPlace{-5, -6, 300, 200}, kViewList}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDialogState(c.text), c.state);
  }
}

TEST(DialogState, WritingKeepsEverythingElse) {
  const DialogState s{"C:\\Eigene Dateien", true, WindowPlace{1, 2, 640, 480}, kViewSmallIcons};
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"", "[GetAttach]\r\nPath=C:\\Eigene Dateien;1\r\nPos=1,2,640,480\r\nViewStyle=2\r\n"},
      {"[Print]\r\nPath=P\r\n",
       "[Print]\r\nPath=P\r\n[GetAttach]\r\nPath=C:\\Eigene Dateien;1\r\nPos=1,2,640,480\r\nViewStyle=2\r\n"},
      {"[GetAttach]\r\nPath=alt\r\nOther=1\r\n\r\n[Print]\r\nPos=9\r\n",
       "[GetAttach]\r\nOther=1\r\nPath=C:\\Eigene Dateien;1\r\nPos=1,2,640,480\r\nViewStyle=2\r\n\r\n"
       "[Print]\r\nPos=9\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string after = withDialogState(c.before, s);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(parseDialogState(after), s);
    EXPECT_EQ(withDialogState(after, s), after);
  }
}

}  // namespace
}  // namespace ql::attach
