// The control wrappers where they do more than pass a message on.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <thread>

#include "win/file_dialog_win.h"
#include "win/list_view_win.h"
#include "win/message_window_win.h"
#include "win/rich_text_view_win.h"
#include "win/status_bar_win.h"

namespace {

class Parent : public ql::win::MessageWindow {
 public:
  Parent() { create("QlControlsTest", "Steuerelemente", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 500, 400); }
};

TEST(ListView, RowsAndTextsOfAnyLength) {
  Parent parent;
  ql::win::ListView list;
  ASSERT_TRUE(list.create(parent.hwnd(), 10, RECT{0, 0, 400, 300}));
  list.addColumn("Betreff", 200);
  list.addColumn("Von", 100);
  const std::string longText(3000, 'x');
  EXPECT_EQ(list.addRow("erste"), 0);
  EXPECT_EQ(list.addRow(longText), 1);
  list.setText(0, 1, "Anna");
  EXPECT_EQ(list.rowCount(), 2);
  EXPECT_EQ(list.text(0, 0), "erste");
  EXPECT_EQ(list.text(0, 1), "Anna");
  EXPECT_EQ(list.text(1, 0), longText);  // longer than any first guess of the buffer
  EXPECT_EQ(list.text(1, 1), "");
  EXPECT_EQ(list.selectedRow(), -1);
  list.select(1);
  EXPECT_EQ(list.selectedRow(), 1);
  list.select(0);
  EXPECT_EQ(list.selectedRow(), 0);  // the earlier selection is gone
  list.clear();
  EXPECT_EQ(list.rowCount(), 0);
}

TEST(StatusBar, PartsFromWidthsAndTheirTexts) {
  Parent parent;
  ql::win::StatusBar bar;
  ASSERT_TRUE(bar.create(parent.hwnd(), 11));
  bar.setParts({120, 80, -1});
  ASSERT_EQ(bar.partCount(), 3);
  int edges[3] = {};
  SendMessageA(bar.hwnd(), SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  EXPECT_EQ(edges[0], 120);
  EXPECT_EQ(edges[1], 200);
  EXPECT_EQ(edges[2], -1);
  bar.setText(1, "3 neue Mails");
  EXPECT_EQ(bar.text(1), "3 neue Mails");
  EXPECT_EQ(bar.text(0), "");
}

TEST(RichTextView, ShowsRtfAndCannotBeEdited) {
  Parent parent;
  ql::win::RichTextView view;
  ASSERT_TRUE(view.create(parent.hwnd(), 12, RECT{0, 0, 400, 300}));
  ASSERT_TRUE(view.setRtf("{\\rtf1\\ansi Hallo {\\b Welt}\\par Zeile zwei}"));
  EXPECT_EQ(view.text().substr(0, 10), "Hallo Welt");
  EXPECT_NE(view.text().find("Zeile zwei"), std::string::npos);
  SetFocus(view.hwnd());
  SendMessageA(view.hwnd(), WM_CHAR, 'x', 0);
  EXPECT_EQ(view.text().find('x'), std::string::npos);
  view.setPlainText("{\\rtf1 kein Format}");
  EXPECT_EQ(view.text(), "{\\rtf1 kein Format}");
}

TEST(FileDialog, FilterListEndsEveryFieldAndTheList) {
  using namespace std::string_literals;
  EXPECT_EQ(ql::win::filterList("Text (*.txt)|*.txt|Alle|*.*"), "Text (*.txt)\0*.txt\0Alle\0*.*\0\0"s);
  EXPECT_EQ(ql::win::filterList(""), "\0"s);
}

TEST(FileDialog, SaveAddsTheDefaultExtensionInTheStartFolder) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string dir = std::string(temp) + "qlsave" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  char before[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, before);
  ql::win::FileDialogOptions options;
  options.title = "Speichern unter";
  options.filter = "Textdateien (*.txt)|*.txt";
  options.initialDir = dir;
  options.defaultExt = "txt";
  std::string path;
  bool chosen = false;
  std::thread user([] {
    HWND dialog = nullptr;
    for (int i = 0; i < 300 && !dialog; ++i, Sleep(50)) dialog = FindWindowA("#32770", "Speichern unter");
    if (!dialog) return;
    // the name box is an edit or, in the explorer style, a combo box with an edit
    for (int id : {edt1, cmb13}) SetDlgItemTextA(dialog, id, "brief");
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  chosen = ql::win::saveFileDialog(options, path);
  user.join();
  EXPECT_TRUE(chosen);
  EXPECT_EQ(path, dir + "brief.txt");
  char after[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, after);
  EXPECT_STREQ(after, before);
  RemoveDirectoryA(dir.c_str());
}

}  // namespace
