// The connection key decides whether a mail may go through the session opened for the one
// before: any difference in where, how securely or as whom must open a new session.
#include <gtest/gtest.h>

#include <functional>

#include "send/send_run.h"

namespace ql::send {
namespace {

using transport::Account;

Account base() {
  Account a;
  a.smtpServer = "mail.example.test";
  a.smtpPort = 587;
  a.login = "bob";
  a.popServer = "pop.example.test";
  return a;
}

TEST(ConnectionKey, EveryDifferenceThatMattersOpensANewSession) {
  struct Case {
    const char* name;
    std::function<void(Account&)> change;
    long dsn;
    bool sameSession;
  };
  const Case cases[] = {
      {"nothing", [](Account&) {}, 0, true},
      {"server in other case", [](Account& a) { a.smtpServer = "MAIL.example.test"; }, 0, true},
      {"other server", [](Account& a) { a.smtpServer = "relay.example.test"; }, 0, false},
      {"DSN", [](Account&) {}, 1, false},
      {"other port", [](Account& a) { a.smtpPort = 25; }, 0, false},
      {"TLS", [](Account& a) { a.secureSmtp = 1; }, 0, false},
      {"authenticated", [](Account& a) { a.smtpAuth = 1; }, 0, false},
      {"POP3 login first", [](Account& a) { a.smtpAfterPop = 1; }, 0, false},
      // without authentication the login is no part of the session
      {"other login, no AUTH", [](Account& a) { a.login = "alice"; }, 0, true},
  };
  for (const auto& c : cases) {
    Account a = base();
    c.change(a);
    EXPECT_EQ(connectionKey(a, c.dsn) == connectionKey(base(), 0), c.sameSession) << c.name;
  }
  EXPECT_EQ(connectionKey(base(), 1), connectionKey(base(), 2));
}

TEST(ConnectionKey, AuthenticatedSessionsBelongToTheirUser) {
  Account a = base(), b = base();
  a.smtpAuth = b.smtpAuth = 1;
  EXPECT_EQ(connectionKey(a, 0), connectionKey(b, 0));
  b.login = "alice";
  EXPECT_NE(connectionKey(a, 0), connectionKey(b, 0));
  // the SMTP login counts when the account has one of its own
  b = a;
  b.smtpAuthUser = 1;
  b.smtpLogin = "bob";
  EXPECT_EQ(connectionKey(a, 0), connectionKey(b, 0));
  b.smtpLogin = "carol";
  EXPECT_NE(connectionKey(a, 0), connectionKey(b, 0));
  // the POP3 login that unlocked the server, too
  Account p = base(), q = base();
  p.smtpAfterPop = q.smtpAfterPop = 1;
  q.login = "alice";
  EXPECT_NE(connectionKey(p, 0), connectionKey(q, 0));
}

TEST(SendDirWithoutSend, GivesTheUserFolder) {
  EXPECT_EQ(sendDirWithoutSend("C:\\Quillo\\Anna\\send\\"), "C:\\Quillo\\Anna\\");
  EXPECT_EQ(sendDirWithoutSend("C:\\Quillo\\Anna\\SEND\\"), "C:\\Quillo\\Anna\\");
  EXPECT_EQ(sendDirWithoutSend("C:\\Quillo\\Anna\\queue\\"), "C:\\Quillo\\Anna\\queue\\");
  EXPECT_EQ(sendDirWithoutSend("end\\"), "end\\");
}

}  // namespace
}  // namespace ql::send
