#pragma once
// Who may log in without the dialog, and which record a login name and password open.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classes/user_list.h"

namespace ql::classes {

// Compares every byte of both texts whatever the first difference, so the time taken does
// not tell how much of a guessed password was right.
bool passwordsEqual(std::string_view a, std::string_view b);

// The first record with exactly this login name that accepts the password (its own password,
// or any password when it does not check them).
std::optional<std::size_t> findAcceptedRecord(const std::vector<UserRecord>& records,
                                              std::string_view login, std::string_view password);

struct SilentLogin {
  std::size_t record;
  bool fromCommandLine;  // the caller's login name was accepted
};

// The user determined without the dialog: the caller's login name and password, or else the
// only user of the list when that user needs no check. None: the dialog has to ask.
std::optional<SilentLogin> loginWithoutDialog(const std::vector<UserRecord>& records,
                                              std::string_view login, std::string_view password);

}  // namespace ql::classes
