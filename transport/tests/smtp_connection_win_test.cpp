// The SMTP connection under Wine against the Postfix that the test script starts
// (tests/servers/mailservers.sh): STARTTLS with the test CA trusted in the prefix, AUTH through
// Dovecot, delivery into the maildir Dovecot serves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "transport/smtp_connection_win.h"
#include "transport/smtp_errors.h"

namespace {

namespace fs = std::filesystem;
using ql::transport::SmtpConnection;

int port(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : 0;
}

fs::path maildir(const std::string& user) {
  std::string dir = std::string("Z:") + (std::getenv("QL_MAIL_DIR") ? std::getenv("QL_MAIL_DIR") : "");
  for (char& c : dir)
    if (c == '/') c = '\\';
  return fs::path(dir) / user / "new";
}

// The delivered mail that holds `marker`, waiting for Postfix to deliver it.
std::string delivered(const std::string& user, const std::string& marker) {
  for (int i = 0; i < 100; ++i) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(maildir(user), ec)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find(marker) != std::string::npos) return text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

class SmtpAgainstPostfix : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!port("QL_SUBMISSION_PORT")) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
  }
};

TEST_F(SmtpAgainstPostfix, StartTlsThenAuthenticationThenTheMail) {
  SmtpConnection smtp(30);
  ASSERT_TRUE(smtp.connect("localhost", port("QL_SUBMISSION_PORT"), 0x1000)) << smtp.errorText();
  EXPECT_TRUE(smtp.secure());
  auto& c = smtp.client();
  ASSERT_TRUE(c.authenticate("alice", "alicepw")) << smtp.errorText();
  const std::string marker = "tls-" + std::to_string(GetTickCount());
  ASSERT_TRUE(c.beginMessage("alice@example.test")) << smtp.errorText();
  ASSERT_TRUE(c.addRecipient("carol@example.org")) << smtp.errorText();
  const std::string mail = "From: alice@example.test\r\nSubject: " + marker + "\r\n\r\n.Punkt am Anfang\r\nText\r\n";
  ASSERT_EQ(c.write(mail.data(), mail.size()), static_cast<long>(mail.size()));
  ASSERT_TRUE(c.endMessage()) << smtp.errorText();
  smtp.disconnect();
  const std::string got = delivered("carol", marker);
  ASSERT_FALSE(got.empty());
  EXPECT_NE(got.find("\n.Punkt am Anfang"), std::string::npos) << got;  // dot-stuffing undone
}

TEST_F(SmtpAgainstPostfix, SecureConnectionFailuresComeBeforeAnyCredential) {
  // The certificate names "localhost": by address it does not match.
  SmtpConnection misnamed(30);
  EXPECT_FALSE(misnamed.connect("127.0.0.1", port("QL_SUBMISSION_PORT"), 0x1000));
  EXPECT_EQ(misnamed.lastError(), ql::transport::kSmtpErrSecureCertificateName) << misnamed.errorText();
  EXPECT_FALSE(misnamed.client().isConnected());

  // A certificate from a CA nobody trusts, behind a proper STARTTLS.
  SmtpConnection untrusted(30);
  EXPECT_FALSE(untrusted.connect("localhost", port("QL_ROGUE_SMTP_PORT"), 0x1000));
  EXPECT_EQ(untrusted.lastError(), ql::transport::kSmtpErrSecureCertificateUntrusted) << untrusted.errorText();
  EXPECT_FALSE(untrusted.client().isConnected());

  // A server that offers no STARTTLS (but AUTH in the clear) is not used at all.
  SmtpConnection noTls(30);
  EXPECT_FALSE(noTls.connect("localhost", port("QL_NOTLS_SMTP_PORT"), 0x1000));
  EXPECT_EQ(noTls.lastError(), ql::transport::kSmtpErrSecureChannel) << noTls.errorText();
  EXPECT_FALSE(noTls.client().isConnected());

  // Without TLS the submission port offers no AUTH: credentials are not sent in the clear.
  SmtpConnection plain(30);
  ASSERT_TRUE(plain.connect("localhost", port("QL_SUBMISSION_PORT"), 0)) << plain.errorText();
  EXPECT_FALSE(plain.secure());
  EXPECT_FALSE(plain.client().authenticate("alice", "alicepw"));
  EXPECT_EQ(plain.client().lastError(), ql::transport::kSmtpErrAuthUnavailable) << plain.errorText();
}

// Secure without a port is TLS from the first byte on 465, where the test script's Postfix listens
// when the port was free.
TEST_F(SmtpAgainstPostfix, SecureWithoutPortIsImplicitTlsOn465) {
  const char* taken = std::getenv("QL_SMTPS_465");
  if (!taken || std::string(taken) != "1") GTEST_SKIP() << "port 465 was taken when the servers started";
  SmtpConnection smtp(30);
  ASSERT_TRUE(smtp.connect("localhost", 0, 0x1000)) << smtp.errorText();
  EXPECT_TRUE(smtp.secure());
  unsigned bits = 0;
  ASSERT_TRUE(smtp.client().extendedOptions(bits)) << smtp.errorText();
  EXPECT_FALSE(bits & ql::transport::kSmtpExtStartTls);  // already secure: no STARTTLS offered
  EXPECT_TRUE(smtp.client().authenticate("alice", "alicepw")) << smtp.errorText();
}

}  // namespace
