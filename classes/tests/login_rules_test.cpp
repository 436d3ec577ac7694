/*
 * These tests cover the login rules that apply before any dialog: exact password comparison, and
 * which user record, if any, the given login and password select on their own.
 */
#include "classes/login_rules.h"

#include <gtest/gtest.h>

namespace {

using ql::classes::UserRecord;

// Builds a record from the fields the rules read, with the user name derived from the login.
UserRecord user(std::string login, std::string password, std::int16_t noCheck, std::string dir) {
  UserRecord r;
  r.login = std::move(login);
  r.password = std::move(password);
  r.noPasswordCheck = noCheck;
  r.userDir = std::move(dir);
  r.userName = "Name of " + r.login;
  return r;
}

TEST(LoginRules, PasswordsCompareExactly) {
  EXPECT_TRUE(ql::classes::passwordsEqual("", ""));
  EXPECT_TRUE(ql::classes::passwordsEqual("Geheim", "Geheim"));
  EXPECT_FALSE(ql::classes::passwordsEqual("Geheim", "geheim"));
  EXPECT_FALSE(ql::classes::passwordsEqual("Geheim", "Geheim1"));
  EXPECT_FALSE(ql::classes::passwordsEqual("Geheim1", "Geheim"));
  EXPECT_FALSE(ql::classes::passwordsEqual("", "x"));
  // The comparison counts the full length, not up to the first NUL, so the three bytes "a\0b"
  // differ from "a".
  EXPECT_FALSE(ql::classes::passwordsEqual(std::string("a\0b", 3), "a"));
}

TEST(LoginRules, WhoIsLoggedInWithoutTheDialog) {
  // Two records share one login, so the returned index shows which one matched: pw2 picks record
  // 2, not the first record with that login.
  const std::vector<UserRecord> two = {user("anna", "pw1", 0, "A\\"), user("bob", "", 1, "B\\"),
                                       user("anna", "pw2", 0, "A2\\")};
  struct Case {
    const char* what;
    std::vector<UserRecord> users;
    const char* login;
    const char* password;
    int record;  // -1: the dialog has to ask
    bool fromCommandLine;
  };
  // fromCommandLine is true only when a given login matched; a single user taken with nothing
  // given yields false.
  const Case cases[] = {
      {"right login and password", two, "anna", "pw1", 0, true},
      {"a later record with the same name", two, "anna", "pw2", 2, true},
      {"wrong password", two, "anna", "PW1", -1, false},
      {"login differing in case", two, "Anna", "pw1", -1, false},
      {"no password check", two, "bob", "irgendwas", 1, true},
      {"no login given, several users", two, "", "", -1, false},
      {"single user without login and password", {user("", "", 0, "U\\")}, "", "", 0, false},
      {"single user with password, checked", {user("u", "pw", 0, "U\\")}, "", "", -1, false},
      {"single user with password, checked, right login", {user("u", "pw", 0, "U\\")}, "u", "pw", 0, true},
      {"single user with password, checked, wrong case", {user("u", "pw", 0, "U\\")}, "U", "pw", -1, false},
      {"single user with password, not checked", {user("u", "pw", 1, "U\\")}, "", "", 0, false},
      {"single user with login only, not checked", {user("u", "", 1, "U\\")}, "", "", -1, false},
      {"single user with login only, checked", {user("u", "", 0, "U\\")}, "", "", -1, false},
      {"single user without directory", {user("", "", 0, "")}, "", "", -1, false},
      {"empty list", {}, "anna", "pw1", -1, false},
  };
  for (const Case& c : cases) {
    // For example, a single record u/pw with the check on is taken only when u and pw are both
    // given, while with the check off it is taken on empty input.
    auto got = ql::classes::loginWithoutDialog(c.users, c.login, c.password);
    if (c.record < 0) {
      EXPECT_FALSE(got.has_value()) << c.what;
    } else {
      ASSERT_TRUE(got.has_value()) << c.what;
      EXPECT_EQ(got->record, static_cast<std::size_t>(c.record)) << c.what;
      EXPECT_EQ(got->fromCommandLine, c.fromCommandLine) << c.what;
    }
  }
}

}  // namespace
