// "mboxmng.ini", the window states' rules and the window position fitted to the screen.
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/tests/temp_dir.h"
#include "receive/mailbox/mailbox_settings.h"
#include "receive/mailbox/mailbox_state.h"

namespace ql::receive::mailbox {
namespace {

// An empty MailboxSettings has no window position, and its text round-trips like the full ones.
// The exact text shows the default column widths 26,32,62,190,190,100, and WindowPos written as
// the first number followed by the four coordinates.
TEST(MailboxSettings, ReadsWhatItWritesAndKeepsTheLayout) {
  const MailboxSettings cases[] = {
      {},
      {WindowPos{0, {10, 20, 630, 460}}, {26, 32, 62, 190, 190, 100}, 0, 0},
      {WindowPos{2, {-4, -4, 1028, 772}}, {1, 2, 3, 4, 5, 6}, 1, 1},
  };
  for (const auto& s : cases) EXPECT_EQ(parseSettings(settingsText(s)), s) << settingsText(s);
  MailboxSettings s;
  s.windowPos = WindowPos{0, {1, 2, 3, 4}};
  s.dontAsk = 1;
  EXPECT_EQ(settingsText(s),
            "[Main]\r\nWindowPos=0,1,2,3,4\r\nColumnWidth=26,32,62,190,190,100\r\nGetAllHeaderLines=0\r\nDontAsk=1\r\n");
}

TEST(MailboxSettings, ParsesTheLinesAsTheyCome) {
  struct Case {
    const char* text;
    bool hasPos;
    std::array<int, kColumns> widths;
    int getAll, dontAsk;
  };
  // Keys match exactly, so "dontask" and "DontAsk " with a blank before "=" are other keys and are
  // ignored. Values are trimmed. A partial ColumnWidth list replaces all six widths, with
  // negatives and missing entries becoming 0, while an empty value keeps the defaults. WindowPos
  // needs five numbers, so four leave it unset. A non-numeric value such as "x=1" leaves 0, and
  // the section header is ignored.
  const Case cases[] = {
      {"", false, kDefaultColumnWidths, 0, 0},
      {"WindowPos=\nColumnWidth=\n", false, kDefaultColumnWidths, 0, 0},
      {"ColumnWidth= 1, -5 ,3\r\nDontAsk = 1\r\n", false, {1, 0, 3, 0, 0, 0}, 0, 0},  // "DontAsk " is another key
      {"dontask=1\nGetAllHeaderLines=  7  \nDontAsk=x=1\n", false, kDefaultColumnWidths, 7, 0},
      {"[Main]\nWindowPos=0,5,6,7\n", false, kDefaultColumnWidths, 0, 0},
      {"WindowPos= 0 , 5,6,7,8\nDontAsk=2\n", true, kDefaultColumnWidths, 0, 2},
  };
  for (const auto& c : cases) {
    const auto s = parseSettings(c.text);
    EXPECT_EQ(s.windowPos.has_value(), c.hasPos) << c.text;
    EXPECT_EQ(s.columnWidths, c.widths) << c.text;
    EXPECT_EQ(s.getAllHeaderLines, c.getAll) << c.text;
    EXPECT_EQ(s.dontAsk, c.dontAsk) << c.text;
  }
}

TEST(MailboxSettings, FileRoundTrip) {
  testing::TempDir dir;
  const std::string path = dir.file("mboxmng.ini");
  std::string error;
  // A missing file gives the defaults with no error text.
  EXPECT_EQ(loadSettings(path, error), MailboxSettings{});
  EXPECT_EQ(error, "");
  MailboxSettings s;
  s.windowPos = WindowPos{0, {100, 80, 740, 560}};
  s.columnWidths = {20, 30, 40, 50, 60, 70};
  ASSERT_EQ(saveSettings(path, s), "");
  s.getAllHeaderLines = 1;
  ASSERT_EQ(saveSettings(path, s), "");  // replaces the file
  EXPECT_EQ(loadSettings(path, error), s);
  EXPECT_EQ(error, "");
}

TEST(MailboxSettings, WindowFittedToTheScreen) {
  struct Case {
    Rect stored, shown;
  };
  // On a 1024 by 768 screen, a window that fits is moved inside and keeps its size. For example,
  // the 400 by 200 window at 900,700 becomes 624,568 to 1024,768. A side longer than the screen is
  // cut to the screen: the 1100-wide window becomes 0 to 1024 wide and keeps its height of 300.
  const Case cases[] = {
      {{10, 20, 630, 460}, {10, 20, 630, 460}},
      {{-50, -10, 550, 390}, {0, 0, 600, 400}},
      {{900, 700, 1300, 900}, {624, 568, 1024, 768}},
      {{-100, -100, 2000, 1000}, {0, 0, 1024, 768}},
      {{500, 0, 1600, 300}, {0, 0, 1024, 300}},
  };
  for (const auto& c : cases) {
    const Rect r = fitToScreen(c.stored, 1024, 768);
    EXPECT_EQ(r, c.shown) << c.stored.left << "," << c.stored.top;
  }
}

TEST(MailboxStates, BusyToolbarAndList) {
  using S = WindowState;
  struct Case {
    S state;
    bool busy;
    const char* toolbarWithMails;  // buttons 0..7
    const char* toolbarEmpty;
    bool clears, account;
  };
  // Every busy state enables only the last of the eight buttons. Idle enables all but the last
  // when there are mails, and only the first two when the list is empty. Only NotConnected,
  // Connecting and Disconnecting clear the list.
  const Case cases[] = {
      {S::NotConnected, false, "10000000", "10000000", true, false},
      {S::Connecting, true, "00000001", "00000001", true, false},
      {S::Listing, true, "00000001", "00000001", false, true},
      {S::Loading, true, "00000001", "00000001", false, true},
      {S::Idle, false, "11111110", "11000000", false, true},
      {S::Deleting, true, "00000001", "00000001", false, true},
      {S::Disconnecting, true, "00000001", "00000001", true, false},
  };
  auto bits = [](const std::array<bool, kToolbarButtons>& on) {
    std::string s;
    for (bool b : on) s += b ? '1' : '0';
    return s;
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.state);
    EXPECT_EQ(isBusy(c.state), c.busy) << n;
    EXPECT_EQ(bits(toolbarEnabled(c.state, true)), c.toolbarWithMails) << n;
    EXPECT_EQ(bits(toolbarEnabled(c.state, false)), c.toolbarEmpty) << n;
    EXPECT_EQ(clearsList(c.state), c.clears) << n;
    EXPECT_EQ(showsAccount(c.state), c.account) << n;
  }
}

TEST(MailboxStates, MenuEnabling) {
  struct Case {
    MenuFacts facts;
    const char* enabled;  // cancel, accounts, disconnect, undo, quit, mail, view
  };
  // When the first fact is true, only cancel is on. Otherwise accounts and quit are always on, and
  // the second and third facts each add one item. The fourth fact enables mail and view, and the
  // fifth enables view alone.
  const Case cases[] = {
      {{true, true, true, true, true}, "1000000"},
      {{false, false, false, false, false}, "0100100"},
      {{false, true, false, false, false}, "0110100"},
      {{false, true, true, false, false}, "0111100"},
      {{false, true, false, true, false}, "0110110"},  // a selected row that is not deleted
      {{false, true, true, false, true}, "0111101"},   // only deleted rows selected: "&Mail" stays off
      {{false, true, false, true, true}, "0110111"},
  };
  for (const auto& c : cases) {
    const auto e = menuEnabling(c.facts);
    std::string s;
    for (bool b : {e.cancel, e.accounts, e.disconnect, e.undoDeletions, e.quit, e.mail, e.view}) s += b ? '1' : '0';
    EXPECT_EQ(s, c.enabled);
  }
}

}  // namespace
}  // namespace ql::receive::mailbox
