#include "checker/account_rows.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"
#include "checker/pingla_settings.h"
#include "checker/pingla_texts.h"

namespace ql::checker {
namespace {

bool isActive(RowState s) { return s == RowState::Active || s == RowState::ActiveChecking; }

// A whole decimal number (optional sign), nothing else; a report's numbers are never guessed at.
bool parseCount(std::string_view t, long& out) {
  const long long fallback = -9223372036854775807LL;
  const long long v = toInt(t, fallback);
  if (v == fallback || v > 2000000000LL || v < -2000000000LL || trim(t).size() != t.size()) return false;
  out = static_cast<long>(v);
  return true;
}

}  // namespace

void AccountRows::fill(const std::vector<std::string>& names, std::string_view checkAccounts) {
  rows_.clear();
  for (const auto& n : names) {
    AccountRow r;
    r.name = n;
    r.state = isAccountActive(checkAccounts, n) ? RowState::Active : RowState::Inactive;
    rows_.push_back(r);
  }
}

int AccountRows::find(std::string_view name) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (equalsNoCase(rows_[i].name, name)) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> AccountRows::activeNames() const {
  std::vector<std::string> out;
  for (const auto& r : rows_)
    if (isActive(r.state)) out.push_back(r.name);
  return out;
}

std::string AccountRows::checkAccountsValue() const { return accountListValue(activeNames()); }

void AccountRows::setActive(int row, bool active) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const bool checking = rows_[row].state == RowState::InactiveChecking || rows_[row].state == RowState::ActiveChecking;
  rows_[row].state = static_cast<RowState>((active ? 1 : 0) + (checking ? 2 : 0));
}

int AccountRows::markChecking(std::string_view name, bool checking) {
  const int i = find(name);
  if (i < 0) return -1;
  rows_[i].state = static_cast<RowState>((isActive(rows_[i].state) ? 1 : 0) + (checking ? 2 : 0));
  return i;
}

void AccountRows::clearChecking() {
  for (auto& r : rows_) r.state = isActive(r.state) ? RowState::Active : RowState::Inactive;
}

int AccountRows::applyCountReport(std::string_view report, const std::string& timeText, CheckTotals& totals) {
  // The name may hold commas of its own: the two numbers are the last two fields.
  const auto second = report.rfind(',');
  if (second == std::string_view::npos || second == 0) return -1;
  const auto first = report.rfind(',', second - 1);
  if (first == std::string_view::npos) return -1;
  long onServer = 0, fresh = 0;
  if (!parseCount(report.substr(first + 1, second - first - 1), onServer) ||
      !parseCount(report.substr(second + 1), fresh) || onServer < 0)
    return -1;
  const int i = find(report.substr(0, first));
  if (i < 0) return -1;
  AccountRow& r = rows_[i];
  r.mails = onServer;
  const long shownBefore = r.shownNew;
  const long n = std::labs(fresh);
  if (fresh < 0) {
    r.loaded += n;
    totals.loaded += n;
  }
  r.shownNew = n;
  if (n > shownBefore) {
    totals.newMails += n;
    if (std::find(totals.accountsWithNew.begin(), totals.accountsWithNew.end(), r.name) == totals.accountsWithNew.end())
      totals.accountsWithNew.push_back(r.name);
  }
  r.time = timeText;
  return i;
}

std::string rowStateText(RowState s) {
  switch (s) {
    case RowState::Inactive: return pinglaText(kStateInactive);
    case RowState::Active: return pinglaText(kStateActive);
    case RowState::InactiveChecking: return pinglaText(kStateInactiveChecking);
    case RowState::ActiveChecking: return pinglaText(kStateActiveChecking);
  }
  return {};
}

std::string countText(long n, bool emptyForZero) {
  if (n == 0 && emptyForZero) return {};
  std::string t = std::to_string(n);
  if (t.size() < 4) t.insert(0, 4 - t.size(), ' ');
  return t;
}

}  // namespace ql::checker
