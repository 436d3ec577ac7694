#include "classes/login_rules.h"

namespace ql::classes {

bool passwordsEqual(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < n; ++i) {
    auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    diff |= x ^ y;
  }
  return diff == 0;
}

std::optional<std::size_t> findAcceptedRecord(const std::vector<UserRecord>& records,
                                              std::string_view login, std::string_view password) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const UserRecord& r = records[i];
    if (r.login != login) continue;
    if (r.noPasswordCheck != 0 || passwordsEqual(r.password, password)) return i;
  }
  return std::nullopt;
}

std::optional<SilentLogin> loginWithoutDialog(const std::vector<UserRecord>& records,
                                              std::string_view login, std::string_view password) {
  if (!login.empty()) {
    if (auto found = findAcceptedRecord(records, login, password)) return SilentLogin{*found, true};
  }
  if (records.size() != 1) return std::nullopt;
  const UserRecord& only = records.front();
  // A user with a login name or a password is let in silently only when a password is set
  // and not checked; everyone else must go through the dialog.
  const bool guarded = !only.login.empty() || !only.password.empty();
  if (guarded && (only.password.empty() || only.noPasswordCheck == 0)) return std::nullopt;
  if (only.userDir.empty()) return std::nullopt;
  return SilentLogin{0, false};
}

}  // namespace ql::classes
