/*
 * Tests AccountRows, which builds one row per account name and marks a row active when its name is
 * in the stored comma list. The tests cover the checking marks on rows and the count reports that
 * fill a row's columns and the running CheckTotals. They also check that a malformed report
 * changes nothing and that countText pads numbers for the columns. Each fixture test starts from
 * the same three rows.
 */
#include "checker/account_rows.h"

#include <gtest/gtest.h>

namespace ql::checker {
namespace {

// The stored list "home,work," activates Work and Home case-insensitively but not homework, even
// though homework contains both names.
class Rows : public ::testing::Test {
 protected:
  AccountRows rows;
  CheckTotals totals;
  void SetUp() override { rows.fill({"Work", "Home", "homework"}, "home,work,"); }
  const AccountRow& row(int i) { return rows.rows()[i]; }
};

TEST_F(Rows, ActiveRowsComeFromTheStoredList) {
  EXPECT_EQ(row(0).state, RowState::Active);
  EXPECT_EQ(row(1).state, RowState::Active);
  EXPECT_EQ(row(2).state, RowState::Inactive);
  // activeNames keeps row order, not the order of the stored list.
  EXPECT_EQ(rows.activeNames(), (std::vector<std::string>{"Work", "Home"}));
  rows.setActive(0, false);
  rows.setActive(2, true);
  // The list value is rebuilt from the rows' own spelling and order, each name followed by a
  // comma.
  EXPECT_EQ(rows.checkAccountsValue(), "Home,homework,");
}

TEST_F(Rows, CheckingMarksComeAndGo) {
  // The name is matched case-insensitively and the row index is returned; an unknown name gives -1
  // and marks nothing.
  EXPECT_EQ(rows.markChecking("work", true), 0);
  EXPECT_EQ(row(0).state, RowState::ActiveChecking);
  EXPECT_EQ(rows.markChecking("homework", true), 2);
  EXPECT_EQ(row(2).state, RowState::InactiveChecking);
  EXPECT_EQ(rowStateText(row(2).state), "Inaktiv (wird gecheckt)");
  EXPECT_EQ(rows.markChecking("Work", false), 0);
  EXPECT_EQ(row(0).state, RowState::Active);
  EXPECT_EQ(rows.markChecking("Nobody", true), -1);
  EXPECT_EQ(rows.activeNames(), (std::vector<std::string>{"Work", "Home"}));  // a checked row keeps its activity
  // clearChecking drops every checking mark and gives each row back its plain active or inactive
  // state.
  rows.clearChecking();
  EXPECT_EQ(row(2).state, RowState::Inactive);
}

TEST_F(Rows, CountReportsFillTheColumnsAndTheTotals) {
  // Each step applies a report "name,mails,new" and gives the row it must hit, that row's columns
  // and the totals afterwards. A negative third field means loaded: "home,4,-3" shows 3 as new and
  // 3 as loaded and raises the total new count from 2 to 5. When a row's new count rises above
  // what it showed, the whole new count is added: Work goes from 2 to 3 and the total from 5 to 8.
  // A lower count adds nothing.
  struct Step {
    const char* report;
    int row;
    long mails, shownNew, loaded;
    long totalNew, totalLoaded;
    std::vector<std::string> accounts;
  } steps[] = {
      {"Work,3,2", 0, 3, 2, 0, 2, 0, {"Work"}},
      {"Work,3,2", 0, 3, 2, 0, 2, 0, {"Work"}},  // the same count again is not new again
      {"Home,0,0", 1, 0, 0, 0, 2, 0, {"Work"}},
      {"home,4,-3", 1, 4, 3, 3, 5, 3, {"Work", "Home"}},  // loaded: shown as new and raised in "Geladen"
      {"Work,4,3", 0, 4, 3, 0, 8, 3, {"Work", "Home"}},   // more than shown before
      {"Work,4,1", 0, 4, 1, 0, 8, 3, {"Work", "Home"}},
      {"Work,4,0", 0, 4, 0, 0, 8, 3, {"Work", "Home"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.report);
    EXPECT_EQ(rows.applyCountReport(s.report, "12:00:00", totals), s.row);
    EXPECT_EQ(row(s.row).mails, s.mails);
    EXPECT_EQ(row(s.row).shownNew, s.shownNew);
    EXPECT_EQ(row(s.row).loaded, s.loaded);
    EXPECT_EQ(row(s.row).time, "12:00:00");
    EXPECT_EQ(totals.newMails, s.totalNew);
    EXPECT_EQ(totals.loaded, s.totalLoaded);
    EXPECT_EQ(totals.accountsWithNew, s.accounts);
  }
}

// One valid report comes first so that there are non-empty columns to compare against.
TEST_F(Rows, BrokenReportsChangeNothing) {
  ASSERT_EQ(rows.applyCountReport("Work,3,1", "10:00:00", totals), 0);
  const auto before = rows.rows();
  const CheckTotals totalsBefore = totals;
  // The rejected forms include an unknown name, missing or empty fields, non-digits, signs,
  // blanks, values that overflow and an empty name.
  for (const char* report : {"Nobody,3,1", "", ",", ",,", "Work", "Work,3", "Work,x,1", "Work,3,y", "Work,3,",
                             "Work,,1", "Work,3,1x", "Work,-2,1", "Work,99999999999999999999,1",
                             "Work,3,-99999999999999999999", "Work, 3,1", "Work,3,1 ", "Work,3,+", ",3,1"}) {
    SCOPED_TRACE(report);
    EXPECT_EQ(rows.applyCountReport(report, "11:00:00", totals), -1);
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(rows.rows()[i].mails, before[i].mails);
    EXPECT_EQ(rows.rows()[i].shownNew, before[i].shownNew);
    EXPECT_EQ(rows.rows()[i].loaded, before[i].loaded);
    EXPECT_EQ(rows.rows()[i].time, before[i].time);
  }
  EXPECT_EQ(totals.newMails, totalsBefore.newMails);
  EXPECT_EQ(totals.accountsWithNew, totalsBefore.accountsWithNew);
}

TEST_F(Rows, NameWithACommaTakesTheLastTwoFieldsAsNumbers) {
  // fill replaces the fixture's rows, so row 0 is now "Work, old".
  rows.fill({"Work, old"}, "work, old,");
  EXPECT_EQ(rows.applyCountReport("Work, old,5,1", "", totals), 0);
  EXPECT_EQ(row(0).mails, 5);
}

// Counts are right-aligned to width four and longer ones are not cut; zero gives an empty cell
// unless the second argument is false.
TEST(CountText, PaddedToFourAndEmptyForZero) {
  EXPECT_EQ(countText(0), "");
  EXPECT_EQ(countText(0, false), "   0");
  EXPECT_EQ(countText(7), "   7");
  EXPECT_EQ(countText(1234), "1234");
  EXPECT_EQ(countText(12345), "12345");
}

}  // namespace
}  // namespace ql::checker
