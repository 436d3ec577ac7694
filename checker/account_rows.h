#pragma once
// The account list of the checker: each row's state and counts, changed by qlchk32's reports
// during a check, and the totals that decide the new-mail display at its end.
#include <string>
#include <string_view>
#include <vector>

namespace ql::checker {

enum class RowState { Inactive = 0, Active = 1, InactiveChecking = 2, ActiveChecking = 3 };

struct AccountRow {
  std::string name;
  RowState state = RowState::Inactive;
  long mails = 0;  // on the server
  long shownNew = 0;
  long loaded = 0;
  std::string time;  // of the last report
};

struct CheckTotals {
  long newMails = 0;
  long loaded = 0;
  std::vector<std::string> accountsWithNew;
};

class AccountRows {
 public:
  // One row per account name; active per the "CheckAccounts" value.
  void fill(const std::vector<std::string>& names, std::string_view checkAccounts);
  std::vector<AccountRow>& rows() { return rows_; }
  const std::vector<AccountRow>& rows() const { return rows_; }
  int find(std::string_view name) const;  // -1 when not in the list

  // The rows in state 1 or 3, the accounts of an ordinary check.
  std::vector<std::string> activeNames() const;
  // Stored "CheckAccounts" value of the active rows.
  std::string checkAccountsValue() const;
  void setActive(int row, bool active);

  // -23001 / -23010: the row gains or loses "wird gecheckt"; the row, or -1.
  int markChecking(std::string_view name, bool checking);
  void clearChecking();
  // -23050 "account,on server,new": the row changed, or -1 when the account is not listed or
  // a number does not parse (nothing changes then).
  int applyCountReport(std::string_view report, const std::string& timeText, CheckTotals& totals);

 private:
  std::vector<AccountRow> rows_;
};

std::string rowStateText(RowState s);
// A count padded with blanks in front to 4 characters; empty for 0 when `emptyForZero`.
std::string countText(long n, bool emptyForZero = true);

}  // namespace ql::checker
