// The POP3 connection under Wine against the real Dovecot and the misbehaving server that the
// test script starts (tests/servers/mailservers.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "transport/pop_connection_win.h"
#include "transport/pop_errors.h"

namespace {

namespace fs = std::filesystem;
using ql::transport::PopConnection;

// Returns the port named by an environment variable, or 0 when the variable is unset or not a
// number; each SetUp treats 0 as the servers not running.
int port(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : 0;
}

// The Linux path of the servers' mail tree as this Windows program sees it.
fs::path mailDir(const std::string& user) {
  // Prefixes the drive letter under which Wine shows the Linux root and turns every slash into a
  // backslash, so "/srv/mail" becomes "Z:\srv\mail"; with QL_MAIL_DIR unset only "Z:" is left.
  std::string dir = std::string("Z:") + (std::getenv("QL_MAIL_DIR") ? std::getenv("QL_MAIL_DIR") : "");
  for (char& c : dir)
    if (c == '/') c = '\\';
  return fs::path(dir) / user;
}

// Counts regular files in both new and cur, so a mail counts whether or not the server has moved
// it after reading; tests compare this count with the seeded number to see whether a deletion
// reached the disk.
std::size_t mailsOnServer(const std::string& user) {
  std::size_t n = 0;
  for (const char* sub : {"new", "cur"})
    for (const auto& e : fs::directory_iterator(mailDir(user) / sub))
      if (e.is_regular_file()) ++n;
  return n;
}

// Appends every chunk a retrieve hands over, so a test can compare the whole message byte for
// byte; write always reports success, so only the connection can end a transfer early.
class FileSink : public ql::transport::MessageSink {
 public:
  std::string bytes;
  bool write(std::string_view chunk, std::string&) override {
    bytes.append(chunk);
    return true;
  }
};

class PopAgainstDovecot : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test at once when the port variable is missing, before any socket or file work.
    ASSERT_NE(port("QL_POP3_PORT"), 0) << "the mail servers are not running: tests/servers/mailservers.sh";
    ASSERT_TRUE(ql::transport::startSockets());
    // Empties alice's new and cur, so every test starts with only the mails it seeds itself.
    for (const char* sub : {"new", "cur"})
      for (const auto& e : fs::directory_iterator(mailDir("alice") / sub)) fs::remove(e.path());
  }
  // Pairs with the startSockets call in SetUp.
  void TearDown() override { ql::transport::stopSockets(); }

  // Puts a mail into alice's maildir as a delivery would.
  static void seed(const std::string& name, const std::string& bytes) {
    // Binary mode keeps the CR LF line ends exactly as given.
    std::ofstream(mailDir("alice") / "new" / name, std::ios::binary) << bytes;
  }

  static std::string mail(int i) {
    // Builds mail number i with CR LF line ends, a Status header and a body line that starts with
    // a dot, so a retrieve must undo the server's dot-stuffing to return these exact bytes.
    return "From: S" + std::to_string(i) + " <s@example.test>\r\nSubject: Nummer " + std::to_string(i) +
           "\r\nStatus: RO\r\n\r\nText " + std::to_string(i) + "\r\n.Punkt am Anfang\r\n";
  }

  static bool loginAlice(PopConnection& c, int portValue, int options, bool apop = false) {
    // Login is attempted only after connect succeeded; apop chooses the APOP login over the plain
    // one.
    return c.connect("localhost", portValue, options) && c.client().login(apop, "alice", "alicepw");
  }
};

// Each table row opens its own session and runs the same read-only checks; the final count shows
// that none of the sessions deleted anything.
TEST_F(PopAgainstDovecot, ReadsMailsOverEveryKindOfConnection) {
  seed("1700000001.M1P1.a", mail(1));
  seed("1700000002.M2P1.b", mail(2));
  struct Case { const char* portName; int options; bool apop; };
  const Case cases[] = {
      {"QL_POP3_PORT", 0, false},
      {"QL_POP3_PORT", 0, true},        // APOP with the greeting's time stamp
      {"QL_POP3S_PORT", 0x1000, false},  // TLS from the start
      {"QL_POP3_PORT", 0x3000, false},   // plain, then STLS
  };
  for (const auto& c : cases) {
    PopConnection pop(10);
    // On failure the message names the port variable, the options and the connection's error text.
    ASSERT_TRUE(loginAlice(pop, port(c.portName), c.options, c.apop)) << c.portName << " " << c.options << ": " << pop.errorText();
    auto& client = pop.client();
    long count = 0;
    ASSERT_TRUE(client.messageCount(count));
    EXPECT_EQ(count, 2);
    std::string id;
    ASSERT_TRUE(client.messageId(2, id));
    EXPECT_EQ(id, "1700000002.M2P1.b");  // the maildir name, as the server is set up
    std::string subject;
    ASSERT_TRUE(client.headerValue(1, "Subject", subject));
    EXPECT_EQ(subject, "Nummer 1");
    FileSink sink;
    ASSERT_TRUE(client.retrieve(2, sink)) << pop.errorText();
    EXPECT_EQ(sink.bytes, mail(2));  // dot-stuffing undone, byte for byte
    // Disconnecting per row means the next row opens a fresh session.
    pop.disconnect();
  }
  EXPECT_EQ(mailsOnServer("alice"), 2u);
}

// The first session deletes and then resets, the second deletes and disconnects; only the second
// removes a file, so the count goes from 2 to 1.
TEST_F(PopAgainstDovecot, DeletionsCountOnlyAfterQuit) {
  seed("1700000001.M1P1.a", mail(1));
  seed("1700000002.M2P1.b", mail(2));
  {
    PopConnection pop(10);
    ASSERT_TRUE(loginAlice(pop, port("QL_POP3_PORT"), 0));
    ASSERT_TRUE(pop.client().deleteMessage(1));
    ASSERT_TRUE(pop.client().reset());  // RSET takes it back
    pop.disconnect();
  }
  EXPECT_EQ(mailsOnServer("alice"), 2u);
  {
    PopConnection pop(10);
    ASSERT_TRUE(loginAlice(pop, port("QL_POP3_PORT"), 0));
    ASSERT_TRUE(pop.client().deleteMessage(1));
    pop.disconnect();
  }
  EXPECT_EQ(mailsOnServer("alice"), 1u);
}

TEST_F(PopAgainstDovecot, LargeMailIsStreamedWhole) {
  std::string big = "From: gross@example.test\r\nSubject: 20 MB\r\n\r\n";
  std::string line(76, 'x');
  // Each 76-character line gets an eight-digit counter 10000000 + i over its first 8 characters,
  // so every line differs and a lost or repeated line changes the content; lines are added until
  // the mail reaches 20 × 1024 × 1024 = 20971520 bytes.
  for (int i = 0; big.size() < 20u * 1024 * 1024; ++i) big += line.replace(0, 8, std::to_string(10000000 + i)) + "\r\n";
  seed("1700000003.M3P1.big", big);
  PopConnection pop(30);
  ASSERT_TRUE(loginAlice(pop, port("QL_POP3S_PORT"), 0x1000)) << pop.errorText();
  FileSink sink;
  ASSERT_TRUE(pop.client().retrieve(1, sink, 65536)) << pop.errorText();
  // Sizes are compared first so a failure reports a length; the equality check then avoids
  // printing two 20 MB strings.
  EXPECT_EQ(sink.bytes.size(), big.size());
  EXPECT_TRUE(sink.bytes == big);
}

// A timer callback takes no context argument, so the connection to cancel is reached through this
// global.
PopConnection* toCancel = nullptr;
void CALLBACK cancelNow(HWND, UINT, UINT_PTR id, DWORD) {
  // The timer is killed first so it fires only once; the callback runs only when this thread
  // dispatches messages during the retrieve.
  KillTimer(nullptr, id);
  if (toCancel) toCancel->cancel();
}

TEST_F(PopAgainstDovecot, CancelFromATimerAbortsARetrieve) {
  std::string body;
  // 400000 lines of 78 bytes give a body of 31200000 bytes.
  for (int i = 0; i < 400000; ++i) body += std::string(76, 'y') + "\r\n";
  seed("1700000003.M3P1.big", "Subject: lang\r\n\r\n" + body);
  PopConnection pop(30);
  ASSERT_TRUE(loginAlice(pop, port("QL_POP3_PORT"), 0));
  toCancel = &pop;
  // Fires 30 ms after the start, while the slow sink is still taking chunks.
  SetTimer(nullptr, 0, 30, &cancelNow);
  struct SlowSink : ql::transport::MessageSink {
    std::size_t bytes = 0;
    bool write(std::string_view chunk, std::string&) override {
      bytes += chunk.size();
      Sleep(1);  // a slow disk: the transfer takes long enough to be cancelled
      return true;
    }
  } sink;
  EXPECT_FALSE(pop.client().retrieve(1, sink, 4096));
  EXPECT_EQ(pop.lastError(), ql::transport::kPopErrCancelled);
  EXPECT_LT(sink.bytes, 30u * 1024 * 1024);
  // Cleared so the global never points at the connection once it is destroyed.
  toCancel = nullptr;
}

TEST_F(PopAgainstDovecot, WrongPasswordQuotesTheServer) {
  PopConnection pop(10);
  ASSERT_TRUE(pop.connect("localhost", port("QL_POP3_PORT"), 0));
  EXPECT_FALSE(pop.client().login(false, "alice", "falsch"));
  auto text = pop.errorText();
  // The error text must end with the server's last reply, quoted after a CR LF and a fixed label.
  EXPECT_NE(text.find("\r\nLetzte Meldung des Servers: \"-ERR [AUTH] Authentication failed.\""), std::string::npos) << text;
}

// Rows cover a certificate from an untrusted CA and a name mismatch reached through the IP
// address, once with TLS from the start and once after STLS; each must fail at connect with the
// given code, show that code in parentheses in the text, and refuse a later login.
TEST_F(PopAgainstDovecot, RefusesServersItCannotTrust) {
  struct Case { const char* portName; const char* host; int options; int error; };
  const Case cases[] = {
      {"QL_ROGUE_TLS_PORT", "localhost", 0x1000, ql::transport::kPopErrSecureCertificateUntrusted},
      {"QL_POP3S_PORT", "127.0.0.1", 0x1000, ql::transport::kPopErrSecureCertificateName},
      {"QL_POP3_PORT", "127.0.0.1", 0x3000, ql::transport::kPopErrSecureCertificateName},
  };
  for (const auto& c : cases) {
    PopConnection pop(10);
    EXPECT_FALSE(pop.connect(c.host, port(c.portName), c.options)) << c.portName;
    EXPECT_EQ(pop.lastError(), c.error) << c.portName << ": " << pop.errorText();
    EXPECT_TRUE(ql::transport::isSecureConnectionError(pop.lastError()));
    EXPECT_NE(pop.errorText().find("(" + std::to_string(c.error) + ")"), std::string::npos) << pop.errorText();
    EXPECT_FALSE(pop.client().login(false, "alice", "alicepw"));  // nothing goes out in the clear
  }
}

class PopAgainstMisbehavingServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(port("QL_MISBEHAVING_PORT"), 0) << "the mail servers are not running";
    ASSERT_TRUE(ql::transport::startSockets());
  }
  void TearDown() override { ql::transport::stopSockets(); }
};

// The user name chooses how the server misbehaves; the first two rows must still deliver the mail,
// the others must end in the given error.
TEST_F(PopAgainstMisbehavingServer, EveryMisbehaviourEndsInAnError) {
  struct Case { const char* mode; bool retrieved; int error; };
  const Case cases[] = {
      {"barelf", true, 0},
      {"nul", true, 0},
      {"dropretr", false, ql::transport::kPopErrConnectionClosed},
      {"stall", false, ql::transport::kPopErrTimeout},
      // A long line is mail content: its 4 MB arrive, then the server's silence ends in a time-out.
      {"longline", false, ql::transport::kPopErrTimeout},
  };
  for (const auto& c : cases) {
    PopConnection pop(2);
    ASSERT_TRUE(pop.connect("localhost", port("QL_MISBEHAVING_PORT"), 0)) << c.mode;
    ASSERT_TRUE(pop.client().login(false, c.mode, "x")) << c.mode << ": " << pop.errorText();
    FileSink sink;
    EXPECT_EQ(pop.client().retrieve(1, sink), c.retrieved) << c.mode << ": " << pop.errorText();
    if (c.retrieved) {
      EXPECT_NE(sink.bytes.find("Subject: Probe"), std::string::npos) << c.mode;
      // Searching from a bare LF matches whether the line ended in CR LF or LF alone, and shows
      // the leading dot was unstuffed.
      EXPECT_NE(sink.bytes.find("\n.Punktzeile"), std::string::npos) << c.mode;
    } else {
      EXPECT_EQ(pop.lastError(), c.error) << c.mode << ": " << pop.errorText();
      if (std::string(c.mode) == "longline") {
        // 4u << 20 is 4194304 bytes: the whole long line reached the sink before the time-out.
        EXPECT_EQ(sink.bytes.size(), 4u << 20) << c.mode;
      }
    }
  }
}

// Without UIDL the message id is refused, yet the header of message 1 can still be read.
TEST_F(PopAgainstMisbehavingServer, ServerWithoutUidlStillGivesItsHeaders) {
  PopConnection pop(5);
  ASSERT_TRUE(pop.connect("localhost", port("QL_MISBEHAVING_PORT"), 0));
  ASSERT_TRUE(pop.client().login(false, "nouidl", "x"));
  std::string id;
  EXPECT_FALSE(pop.client().messageId(1, id));
  EXPECT_EQ(pop.lastError(), ql::transport::kPopErrServerRefused);
  std::string status;
  ASSERT_TRUE(pop.client().headerValue(1, "Status", status)) << pop.errorText();
  EXPECT_EQ(status, "RO");
}

}  // namespace
