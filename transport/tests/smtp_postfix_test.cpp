// The SMTP engine against the loopback Postfix of tests/servers/mailservers.sh (ports and mail
// folder from its servers.env in the environment). TLS is the Windows side's: here only what the
// plain port offers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "transport/smtp_client.h"
#include "transport/smtp_errors.h"
#include "transport/tests/posix_socket_stream.h"

namespace ql::transport {
namespace {

using testing::PosixSocketStream;

int envPort(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : 0;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Delivery is asynchronous: the file holding `marker` in the user's maildir, once it is there.
std::string waitForMail(const std::string& user, const std::string& marker) {
  const std::filesystem::path dir = std::filesystem::path(std::getenv("QL_MAIL_DIR")) / user / "new";
  for (int attempt = 0; attempt < 300; ++attempt) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      std::string text = readFile(entry.path());
      if (text.find(marker) != std::string::npos) return text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// Postfix's virtual delivery writes LF line ends; the mail as it travelled has CR LF.
std::string withCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string uniqueMarker(const char* what) {
  static int counter = 0;
  return std::string(what) + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + "@quillo.test";
}

std::string testMail(const std::string& marker, const std::string& to, std::string_view body) {
  return "From: bob@example.test\r\nTo: " + to + "\r\nSubject: Test\r\nDate: Sun, 13 Dec 2026 00:00:00 +0000\r\n"
         "Message-ID: <" + marker + ">\r\n\r\n" + std::string(body);
}

class SmtpPostfix : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = envPort("QL_SMTP_PORT");
    if (port_ == 0 || !std::getenv("QL_MAIL_DIR"))
      GTEST_SKIP() << "QL_SMTP_PORT and QL_MAIL_DIR unset: start tests/servers/mailservers.sh and load its servers.env";
  }

  // Connected and greeted with EHLO (or HELO) on `port`.
  void connect(bool extended = true, int port = 0) {
    ASSERT_EQ(stream.connectLoopback(port ? port : port_), "");
    ASSERT_TRUE(smtp.open()) << smtp.errorText();
    ASSERT_TRUE(smtp.hello(extended, "client.quillo.test")) << smtp.errorText();
  }

  void sendTo(const std::string& to, const std::string& mail, std::size_t chunk) {
    ASSERT_TRUE(smtp.beginMessage("bob@example.test")) << smtp.errorText();
    ASSERT_TRUE(smtp.addRecipient(to)) << smtp.errorText();
    for (std::size_t at = 0; at < mail.size(); at += chunk)
      ASSERT_GE(smtp.write(mail.data() + at, std::min(chunk, mail.size() - at)), 0) << smtp.errorText();
    ASSERT_TRUE(smtp.endMessage()) << smtp.errorText();
  }

  int port_ = 0;
  PosixSocketStream stream;
  SmtpClient smtp{stream};
};

// Lines that need dot-stuffing, an overlong line and a last line without CR LF, written in
// chunks of every size that can split a CR LF or a dot away from its line.
class SmtpPostfixChunks : public SmtpPostfix, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(SmtpPostfixChunks, MailArrivesAsWritten) {
  ASSERT_NO_FATAL_FAILURE(connect());
  const std::string marker = uniqueMarker("chunks");
  std::string body = ".\r\n..\r\n.leading dot\r\nmiddle . dot\r\n\r\n" + std::string(1500, 'x') + "\r\n";
  for (int i = 0; i < 12000; ++i) body += ".line " + std::to_string(i) + "\r\n";  // several send buffers full
  body += ".\r\nlast line without line end";
  const std::string mail = testMail(marker, "alice@example.test", body);
  ASSERT_NO_FATAL_FAILURE(sendTo("alice@example.test", mail, GetParam()));
  smtp.disconnect();
  const std::string arrived = withCrLf(waitForMail("alice", marker));
  ASSERT_FALSE(arrived.empty()) << "no mail with " << marker << " in alice's maildir";
  EXPECT_TRUE(endsWith(arrived, mail + "\r\n")) << arrived;
}

INSTANTIATE_TEST_SUITE_P(ChunkSizes, SmtpPostfixChunks, ::testing::Values(1, 2, 32, 65536));

TEST_F(SmtpPostfix, TwoMailsOnOneConnectionAndAnEmptyOne) {
  ASSERT_NO_FATAL_FAILURE(connect());
  const std::string first = uniqueMarker("first"), second = uniqueMarker("second");
  ASSERT_NO_FATAL_FAILURE(sendTo("carol@example.org", testMail(first, "carol@example.org", "one\r\n"), 4096));
  ASSERT_TRUE(smtp.reset()) << smtp.errorText();
  ASSERT_NO_FATAL_FAILURE(sendTo("carol@example.org", testMail(second, "carol@example.org", "two\r\n"), 4096));
  // nothing written at all: DATA and the end mark still go out
  ASSERT_TRUE(smtp.beginMessage("bob@example.test"));
  ASSERT_TRUE(smtp.addRecipient("carol@example.org"));
  EXPECT_TRUE(smtp.endMessage()) << smtp.errorText();
  smtp.disconnect();
  EXPECT_NE(waitForMail("carol", first), "");
  EXPECT_NE(waitForMail("carol", second), "");
}

TEST_F(SmtpPostfix, HeloGivesNoExtensionsAndNoDsn) {
  ASSERT_NO_FATAL_FAILURE(connect(false));
  unsigned bits = 0;
  EXPECT_FALSE(smtp.extendedOptions(bits));
  EXPECT_FALSE(smtp.setDeliveryOptions(kSmtpNotifyAll));
  EXPECT_EQ(smtp.lastError(), kSmtpErrDsnUnavailable);
  EXPECT_FALSE(smtp.authenticate("alice", "alicepw"));
  EXPECT_EQ(smtp.lastError(), kSmtpErrAuthUnavailable);
  const std::string marker = uniqueMarker("helo");
  ASSERT_NO_FATAL_FAILURE(sendTo("carol@example.org", testMail(marker, "carol@example.org", "helo\r\n"), 64));
  smtp.disconnect();
  EXPECT_NE(waitForMail("carol", marker), "");
}

TEST_F(SmtpPostfix, ExtensionsOfEhlo) {
  ASSERT_NO_FATAL_FAILURE(connect());
  unsigned bits = 0;
  ASSERT_TRUE(smtp.extendedOptions(bits));
  for (unsigned bit : {kSmtpExtPipelining, kSmtpExtSize, kSmtpExtDsn, kSmtpExt8BitMime, kSmtpExtStartTls,
                       kSmtpExtEnhancedCodes, kSmtpExtAuth})
    EXPECT_TRUE(bits & bit) << std::hex << bit;
  smtp.disconnect();
  EXPECT_FALSE(smtp.extendedOptions(bits));
}

struct AuthCase {
  const char* name;
  SmtpAuthMechanism mechanism;
  const char* user;
  const char* password;
  int error;  // 0: accepted
};

void PrintTo(const AuthCase& c, std::ostream* out) { *out << c.name; }

class SmtpPostfixAuth : public SmtpPostfix, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(SmtpPostfixAuth, Authenticates) {
  const AuthCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(connect());
  const bool ok = smtp.authenticate(c.user, c.password, c.mechanism);
  EXPECT_EQ(smtp.lastError(), c.error) << smtp.errorText();
  EXPECT_EQ(ok, c.error == 0);
  EXPECT_EQ(smtp.errorText().find(c.password), std::string::npos) << "the password is in the error text";
  if (ok) {
    // Postfix notes an authenticated submission as ESMTPA in its Received line
    const std::string marker = uniqueMarker(c.name);
    ASSERT_NO_FATAL_FAILURE(sendTo("carol@example.org", testMail(marker, "carol@example.org", "auth\r\n"), 512));
    EXPECT_NE(waitForMail("carol", marker).find("with ESMTPA"), std::string::npos);
  } else {
    EXPECT_TRUE(smtp.isConnected());  // a refused login leaves the session usable
    EXPECT_TRUE(smtp.noop()) << smtp.errorText();
  }
  smtp.disconnect();
}

INSTANTIATE_TEST_SUITE_P(
    Mechanisms, SmtpPostfixAuth,
    ::testing::Values(AuthCase{"best", SmtpAuthMechanism::Best, "alice", "alicepw", 0},
                      AuthCase{"plain", SmtpAuthMechanism::Plain, "bob", "bobpw", 0},
                      AuthCase{"login", SmtpAuthMechanism::Login, "alice", "alicepw", 0},
                      AuthCase{"plainWrong", SmtpAuthMechanism::Plain, "alice", "Wrong-Secret-1", kSmtpErrAuthRefused},
                      AuthCase{"loginWrong", SmtpAuthMechanism::Login, "bob", "Wrong-Secret-2", kSmtpErrAuthRefused},
                      AuthCase{"cramNotOffered", SmtpAuthMechanism::CramMd5, "alice", "alicepw", kSmtpErrAuthUnavailable}),
    [](const auto& info) { return std::string(info.param.name); });

// The recipient table refuses some addresses for good (5xx) and some for now (4xx); the others
// of the same transaction still get the mail.
TEST_F(SmtpPostfix, RefusedRecipientsLeaveTheTransactionOpen) {
  struct Case {
    const char* address;
    int error;  // 0: accepted
    int category;
    const char* replyPart;
  };
  const Case cases[] = {
      {"alice@example.test", 0, 2, ""},
      {"blocked@example.test", kSmtpErrRecipientRefused, 5, "recipient blocked by test policy"},
      {"busy@example.test", kSmtpErrServerBusy, 4, "mailbox busy, try later"},
      {"nobody@example.test", kSmtpErrRecipientRefused, 5, "nobody@example.test"},
      {"carol@example.org", 0, 2, ""},
  };
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_TRUE(smtp.beginMessage("bob@example.test"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(smtp.addRecipient(c.address), c.error == 0);
    EXPECT_EQ(smtp.lastError(), c.error);
    EXPECT_EQ(smtp.lastReplyCode() / 100, c.category);
    if (c.error != 0) {
      const std::string text = smtp.errorText();
      EXPECT_NE(text.find(smtpErrorDescription(c.error) + " (" + std::to_string(c.error) + ")"), std::string::npos) << text;
      EXPECT_NE(text.find("\r\nLetzte Meldung des Servers: \""), std::string::npos) << text;
      EXPECT_NE(text.find(c.replyPart), std::string::npos) << text;
    }
  }
  const std::string marker = uniqueMarker("refused");
  const std::string mail = testMail(marker, "alice@example.test", "refused some\r\n");
  ASSERT_EQ(smtp.write(mail.data(), mail.size()), static_cast<long>(mail.size())) << smtp.errorText();
  ASSERT_TRUE(smtp.endMessage()) << smtp.errorText();
  smtp.disconnect();
  EXPECT_NE(waitForMail("alice", marker), "");
  EXPECT_NE(waitForMail("carol", marker), "");
}

// A mail none of whose recipients was taken: DATA is refused, RSET ends the transaction, and
// the connection carries the next mail.
TEST_F(SmtpPostfix, NoRecipientTakenThenTheNextMail) {
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_TRUE(smtp.beginMessage("bob@example.test"));
  EXPECT_FALSE(smtp.addRecipient("blocked@example.test"));
  const std::string lost = uniqueMarker("lost");
  const std::string mail = testMail(lost, "blocked@example.test", "never\r\n");
  EXPECT_EQ(smtp.write(mail.data(), mail.size()), -1);
  EXPECT_EQ(smtp.lastError(), kSmtpErrServerRefused);
  EXPECT_NE(smtp.errorText().find("no valid recipients"), std::string::npos) << smtp.errorText();
  ASSERT_TRUE(smtp.reset()) << smtp.errorText();
  const std::string marker = uniqueMarker("next");
  ASSERT_NO_FATAL_FAILURE(sendTo("carol@example.org", testMail(marker, "carol@example.org", "next\r\n"), 4096));
  smtp.disconnect();
  EXPECT_NE(waitForMail("carol", marker), "");
}

// DSN: the parameters are taken, and the success report comes back to the sender's maildir
// with the envelope id the engine made.
TEST_F(SmtpPostfix, DeliveryStatusNotification) {
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_TRUE(smtp.setDeliveryOptions(kSmtpNotifyAll)) << smtp.errorText();
  const std::string marker = uniqueMarker("dsn");
  ASSERT_NO_FATAL_FAILURE(sendTo("carol@example.org", testMail(marker, "carol@example.org", "dsn\r\n"), 100));
  const std::string envelopeId = smtp.envelopeId();
  EXPECT_FALSE(envelopeId.empty());
  smtp.disconnect();
  EXPECT_NE(waitForMail("carol", marker), "");
  const std::string report = waitForMail("bob", "Original-Envelope-Id: " + envelopeId);
  ASSERT_FALSE(report.empty()) << "no delivery report for " << envelopeId << " in bob's maildir";
  EXPECT_NE(report.find("Action: delivered"), std::string::npos) << report;
}

// The submission port wants TLS first: what the engine sees of it without the Windows side.
TEST_F(SmtpPostfix, SubmissionRequiresStartTls) {
  const int port = envPort("QL_SUBMISSION_PORT");
  if (port == 0) GTEST_SKIP() << "QL_SUBMISSION_PORT unset";
  ASSERT_NO_FATAL_FAILURE(connect(true, port));
  unsigned bits = 0;
  ASSERT_TRUE(smtp.extendedOptions(bits));
  EXPECT_TRUE(bits & kSmtpExtStartTls);
  EXPECT_FALSE(smtp.beginMessage("bob@example.test"));
  EXPECT_EQ(smtp.lastError(), kSmtpErrServerRefused);
  EXPECT_NE(smtp.errorText().find("STARTTLS"), std::string::npos) << smtp.errorText();
  ASSERT_TRUE(smtp.startTls()) << smtp.errorText();
  EXPECT_FALSE(smtp.extendedOptions(bits)) << "the extensions of the plain session count no longer";
  stream.close();  // the handshake would follow here
}

// A server that wants a fully qualified name in the greeting (Postfix's
// reject_non_fqdn_helo_hostname) takes what we greet with, whether the computer has a domain
// name or only the address of its end of the connection; the bare "localhost" it refuses.
TEST_F(SmtpPostfix, GreetingNameIsTakenByAServerThatWantsAFullyQualifiedOne) {
  const int strict = envPort("QL_STRICT_HELO_SMTP_PORT");
  if (strict == 0) GTEST_SKIP() << "QL_STRICT_HELO_SMTP_PORT unset: servers.env of an older mailservers.sh";
  for (const char* computerName : {"pc7.quillo.test", "pc7", "", "localhost"}) {
    SCOPED_TRACE(computerName);
    PosixSocketStream s;
    SmtpClient client(s);
    ASSERT_EQ(s.connectLoopback(strict), "");
    ASSERT_TRUE(client.open()) << client.errorText();
    EXPECT_TRUE(client.hello(true, smtpHelloDomain(computerName, "127.0.0.1"))) << client.errorText();
    EXPECT_TRUE(client.beginMessage("bob@example.test")) << client.errorText();
    client.disconnect();
  }
  PosixSocketStream s;
  SmtpClient client(s);
  ASSERT_EQ(s.connectLoopback(strict), "");
  ASSERT_TRUE(client.open()) << client.errorText();
  EXPECT_FALSE(client.hello(true, "localhost"));
  EXPECT_EQ(client.lastReplyCode(), 504) << client.lastReply();
}

}  // namespace
}  // namespace ql::transport
