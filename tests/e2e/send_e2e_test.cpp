// qlsnd32's send run as the main program starts it, against the loopback Postfix of
// tests/servers/mailservers.sh: what the main program hears, what arrives in the recipients'
// maildirs, what the module leaves in the send folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "base/ansi.h"
#include "base/scrambler.h"
#include "frame/codes.h"
#include "tests/e2e/e2e_support_win.h"
#include "tests/standins/standin_main_win.h"
#include "transport/net_stat.h"

namespace {

namespace fs = std::filesystem;
using ql::standin::Record;

constexpr const char* kSndPrefix = "QLSND32\\QUILLO;";

using ql::e2e::env;

fs::path maildir(const std::string& user) { return ql::e2e::serverMailbox(user) / "new"; }

std::string crlf(const std::string& lf) {
  std::string out;
  for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The mails in `user`'s maildir that hold `marker`, as CR LF text (Postfix stores LF). Delivery
// runs after the server has taken the mail: wait until `count` are there, or give up.
std::vector<std::string> arrived(const std::string& user, const std::string& marker, std::size_t count) {
  std::vector<std::string> found;
  for (int attempt = 0; attempt < 300; ++attempt) {
    found.clear();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(maildir(user), ec)) {
      std::string text = crlf(ql::e2e::readFile(e.path().string()));
      if (text.find(marker) != std::string::npos) found.push_back(text);
    }
    if (found.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return found;
}

// A recipient record as the main program writes it: state at 0, address at 138, blank-padded.
std::string recipientRecord(const std::string& address, std::int16_t state = 0) {
  std::string r(256, '\0');
  r[0] = static_cast<char>(state & 0xFF);
  r[1] = static_cast<char>((state >> 8) & 0xFF);
  for (std::size_t i = 26; i < 138; ++i) r[i] = 'x';  // the main program's own fields travel unread
  std::string a = address;
  a.resize(118, ' ');
  r.replace(138, 118, a);
  return r;
}

// A record without the window and the properties, and the progress left out: its count
// depends on the timing.
std::vector<std::string> plain(const std::vector<Record>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) {
    if (r.code == ql::frame::kSendProgress) continue;
    out.push_back(r.window + " " + std::to_string(r.code) + " " + (r.isText ? r.text : std::to_string(r.number)));
  }
  return out;
}

std::string uniqueMarker() {
  static int n = 0;
  return "qlsnd-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) + "-" +
         std::to_string(++n);
}

struct Mail {
  std::string base;
  std::string account;
  std::string control;  // after "X-QLSEND:"
  std::vector<std::string> recipients;
  std::string marker;
  std::string message;  // as transmitted
};

// The main program with its folders: accounts, the send folder, and the module it starts.
struct Scene {
  ql::standin::StandinMain main;
  ql::e2e::TempDir dir;

  Scene() {
    fs::create_directories(dir.path() + "Accounts");
    fs::create_directories(sendDir());
  }

  std::string sendDir() const { return dir.path() + "send\\"; }
  std::string log() const { return dir.path() + "send.log"; }

  void writeAccount(const std::string& name, const std::string& lines) {
    const std::string text = "SMTPServer=localhost\r\nEMail=bob@example.test\r\nAccountDir=" + dir.path() + name +
                             "\\\r\n" + lines;
    ql::e2e::writeFile(dir.path() + "Accounts\\" + name + ".pop", ql::scramble(text, ql::kDefaultScramblerKey));
  }

  Mail queue(const std::string& base, const std::string& account, const std::string& extraControl,
             const std::vector<std::string>& recipients, const std::string& body = "Hallo,\r\n.punkt am Anfang\r\n") {
    Mail m;
    m.base = base;
    m.account = account;
    m.recipients = recipients;
    m.marker = uniqueMarker();
    std::string to;
    for (const auto& r : recipients) to += (to.empty() ? "" : ", ") + r;
    m.message = "From: bob@example.test\r\nTo: " + to + "\r\nSubject: " + m.marker +
                "\r\n\tFortsetzung\r\nDate: Sun, 13 Dec 2026 00:00:00 +0000\r\nMessage-ID: <" + m.marker +
                "@example.test>\r\n\r\n" + body;
    m.control = "Account=" + account + ";" + extraControl;
    ql::e2e::writeFile(sendDir() + base + ".snd", "X-QLSEND:" + m.control + "\r\n" + m.message);
    std::string records;
    for (const auto& r : recipients) records += recipientRecord(r);
    ql::e2e::writeFile(sendDir() + base + ".rcp", records);
    return m;
  }

  // Unattended: messages go to the log with their automatic answer.
  int send() { return main.waitFor(start("LogFile=" + log() + ";"), 90000); }

  HANDLE start(const std::string& extra) {
    const std::string params = "ProgDir=" + dir.path() + ";UserDir=" + dir.path() + ";TempDir=" + dir.path() +
                               ";SendDir=" + sendDir() + ";ActHwnd=" +
                               std::to_string(reinterpret_cast<std::uintptr_t>(main.hwnd())) + ";" + extra;
    return main.startModule(ql::e2e::binDir() + "qlsnd32.exe", kSndPrefix, params, dir.path());
  }

  std::vector<std::string> queueFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(sendDir(), ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The bases in the order the module sent them, from its -22007 notices.
  std::vector<std::string> sentOrder() const {
    std::vector<std::string> order;
    for (const auto& r : main.recordsOf(ql::frame::kMailSent)) order.push_back(r.text.substr(r.text.rfind(',') + 1));
    return order;
  }

  static std::string userOf(const std::string& address) { return address.substr(0, address.find('@')); }
};

class SendRun : public ::testing::Test, public Scene {
 protected:
  void SetUp() override {
    if (env("QL_SMTP_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
  }
};

// The header file: the header as sent, continuation lines joined.
std::string expectedHeader(const Mail& m) {
  std::string to;
  for (const auto& r : m.recipients) to += (to.empty() ? "" : ", ") + r;
  return "From: bob@example.test\r\nTo: " + to + "\r\nSubject: " + m.marker +
         " Fortsetzung\r\nDate: Sun, 13 Dec 2026 00:00:00 +0000\r\nMessage-ID: <" + m.marker + "@example.test>\r\n";
}

TEST_F(SendRun, SendsTheQueueThroughOneConnectionAndReportsEveryStep) {
  writeAccount("Work", "SMTPPort=" + env("QL_SMTP_PORT") + "\r\n");
  std::map<std::string, Mail> mails;
  mails["m1"] = queue("m1", "Work", "", {"alice@example.test", "carol@example.org"});
  mails["m2"] = queue("m2", "Work", "", {"bob@example.test"}, "");  // empty body
  ASSERT_EQ(send(), 0);

  const auto order = sentOrder();
  ASSERT_EQ(order.size(), 2u) << ql::e2e::readFile(log());
  std::vector<std::string> expected = {"main -22011 ", "main -22000 Work"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Mail& m = mails.at(order[i]);
    const std::string label = std::to_string(i + 1) + "/2";
    expected.push_back("main -22004 " + label);
    for (std::size_t r = 0; r < m.recipients.size(); ++r)
      expected.push_back("main -22005 " + label + (r == 0 ? "" : "," + std::to_string(r + 1)));
    expected.push_back("main -22006 " + label);
    expected.push_back("main -22007 Work," + dir.path() + "," + m.base);
  }
  expected.insert(expected.end(), {"main -22001 0", "main -22002 0", "main -22009 -1\r\nWork," + dir.path() + "Work\\",
                                   "broadcast -19003 0"});
  EXPECT_EQ(plain(main.records()), expected);
  // Progress starts at 0 and ends at 100 for each mail.
  const auto progress = main.recordsOf(ql::frame::kSendProgress);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().number, 0);
  EXPECT_EQ(progress.back().number, 100);

  for (const auto& [base, m] : mails) {
    EXPECT_EQ(ql::e2e::readFile(sendDir() + base + ".hdr"), expectedHeader(m)) << base;
    for (const auto& r : m.recipients) {
      const auto got = arrived(userOf(r), m.marker, 1);
      ASSERT_EQ(got.size(), 1u) << r;
      EXPECT_TRUE(got[0].ends_with(m.message)) << got[0];
      EXPECT_EQ(got[0].find("X-QLSEND"), std::string::npos);
    }
  }
  EXPECT_EQ(queueFiles(), (std::vector<std::string>{"m1.hdr", "m2.hdr"}));
  const auto stats = ql::transport::parseNetStat(ql::e2e::readFile(dir.path() + "NETSTAT.DAT"));
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].name, "Work    ");
  EXPECT_EQ(stats[0].sent, 2);
}

// Which mails share a connection: the connections opened follow the order the module took.
TEST_F(SendRun, MailsShareAConnectionOnlyWhenEverythingAboutItIsTheSame) {
  writeAccount("Work", "SMTPPort=" + env("QL_SMTP_PORT") + "\r\n");
  // The same server and user, but authenticated: never the unauthenticated session of "Work".
  writeAccount("Auth", "SMTPPort=" + env("QL_SMTP_PORT") + "\r\nSMTPAuth=1\r\nLogin=bob\r\nPassword=bobpw\r\n");
  struct Queued {
    std::string base, account, control, key;
  };
  const Queued queued[] = {
      {"a1", "Work", "", "plain"},
      {"a2", "Work", "DSN=0;", "plain"},
      {"a3", "Work", "DSN=1;", "dsn"},
      {"a4", "Auth", "", "auth"},
  };
  std::map<std::string, std::string> key;
  std::vector<Mail> mails;
  for (const auto& q : queued) {
    mails.push_back(queue(q.base, q.account, q.control, {"alice@example.test"}));
    key[q.base] = q.key;
  }
  ASSERT_EQ(send(), 0);
  const auto order = sentOrder();
  ASSERT_EQ(order.size(), 4u) << ql::e2e::readFile(log());
  std::size_t connections = 0;
  std::string last;
  for (const auto& base : order) {
    if (key.at(base) != last) ++connections;
    last = key.at(base);
  }
  EXPECT_EQ(main.recordsOf(ql::frame::kSmtpConnecting).size(), connections);
  EXPECT_EQ(main.recordsOf(ql::frame::kSmtpDisconnecting).size(), connections);
  for (const auto& m : mails) {
    const auto got = arrived("alice", m.marker, 1);
    ASSERT_EQ(got.size(), 1u) << m.base;
    EXPECT_TRUE(got[0].ends_with(m.message));
  }
  EXPECT_EQ(queueFiles().size(), 4u);  // the header files only
}

TEST_F(SendRun, MaxRecipientsSplitsTheMailIntoTransmissions) {
  writeAccount("Work", "SMTPPort=" + env("QL_SMTP_PORT") + "\r\nMaxRecipients=2\r\nBufferLen=32\r\n");
  const std::vector<std::string> to = {"alice@example.test", "bob@example.test", "carol@example.org",
                                       "ALICE@example.test", "BOB@example.test"};
  const Mail m = queue("big", "Work", "", to);
  ASSERT_EQ(send(), 0);
  std::vector<std::string> expected = {"main -22011 ", "main -22000 Work"};
  const std::vector<std::vector<std::string>> batches = {{"1/1", "1/1,2"}, {"1/1,3", "1/1,4"}, {"1/1,5"}};
  for (const auto& batch : batches) {
    expected.push_back("main -22004 1/1");
    for (const auto& label : batch) expected.push_back("main -22005 " + label);
    expected.push_back("main -22006 1/1");
  }
  expected.insert(expected.end(), {"main -22007 Work," + dir.path() + ",big", "main -22001 0", "main -22002 0",
                                   "main -22009 -1\r\nWork," + dir.path() + "Work\\", "broadcast -19003 0"});
  EXPECT_EQ(plain(main.records()), expected) << ql::e2e::readFile(log());
  // Every transmission reaches its recipients once, whole.
  for (const auto& [user, copies] : std::map<std::string, std::size_t>{{"alice", 2}, {"bob", 2}, {"carol", 1}}) {
    const auto got = arrived(user, m.marker, copies);
    ASSERT_EQ(got.size(), copies) << user;
    for (const auto& g : got) EXPECT_TRUE(g.ends_with(m.message)) << g;
  }
  EXPECT_EQ(ql::e2e::readFile(sendDir() + "big.hdr"), expectedHeader(m));
  EXPECT_EQ(queueFiles(), (std::vector<std::string>{"big.hdr"}));
}

// What goes wrong before the mail's content is sent: the log of the unattended run, what the
// main program hears and what stays in the send folder.
TEST(SendRunFailures, RefusalsAndFailuresBeforeTheContent) {
  if (env("QL_SMTP_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
  struct Case {
    std::string name;
    std::string accountLines;
    std::string control;
    std::vector<std::string> recipients;
    std::vector<std::string> logHas;      // in the message log
    bool connects;                        // -22004 heard
    std::vector<std::string> remaining;   // the ".prl" file's addresses, none: no file
  };
  const std::string smtp = "SMTPPort=" + env("QL_SMTP_PORT") + "\r\n";
  const Case cases[] = {
      // The automatic answer is Yes: the other recipient is kept for the next run.
      {"refused among two", smtp, "", {"alice@example.test", "blocked@example.test"},
       {"Fehler beim \xDC" "bermitteln der Adresse blocked@example.test"}, true, {"alice@example.test"}},
      {"busy among two", smtp, "", {"busy@example.test", "carol@example.org"},
       {"Fehler beim \xDC" "bermitteln der Adresse busy@example.test"}, true, {"carol@example.org"}},
      {"refused alone", smtp, "", {"blocked@example.test"},
       {"Fehler beim \xDC" "bermitteln der Adresse blocked@example.test"}, true, {}},
      // Submission before STARTTLS offers no AUTH.
      {"no AUTH offered", "SMTPPort=" + env("QL_SUBMISSION_PORT") + "\r\nSMTPAuth=1\r\nLogin=bob\r\nPassword=bobpw\r\n", "",
       {"alice@example.test"},
       {"Kontakt mit dem Server 'localhost' konnte nicht hergestellt werden.", "Authentifizierung fehlgeschlagen.",
        "Der Server unterst\xFCtzt diese Funktion nicht."},
       false, {}},
      // The certificate names localhost, not the address: refused, and no password goes out.
      {"wrong name in the certificate",
       "SMTPPort=" + env("QL_SUBMISSION_PORT") + "\r\nSMTPServer=127.0.0.1\r\nSecureSmtp=1\r\nSMTPAuth=1\r\nLogin=bob\r\nPassword=bobpw\r\n",
       "", {"alice@example.test"},
       {"Kontakt mit dem Server '127.0.0.1'", "Die sichere SSL-Verbindung konnte nicht aufgebaut werden."}, false, {}},
      // A certificate from a CA nobody trusts, behind a proper STARTTLS.
      {"untrusted CA",
       "SMTPPort=" + env("QL_ROGUE_SMTP_PORT") + "\r\nSecureSmtp=1\r\nSMTPAuth=1\r\nLogin=bob\r\nPassword=bobpw\r\n", "",
       {"alice@example.test"},
       {"Kontakt mit dem Server 'localhost'", "Die sichere SSL-Verbindung konnte nicht aufgebaut werden."}, false, {}},
      // A server offering no STARTTLS is not used in the clear.
      {"no STARTTLS offered",
       "SMTPPort=" + env("QL_NOTLS_SMTP_PORT") + "\r\nSecureSmtp=1\r\nSMTPAuth=1\r\nLogin=bob\r\nPassword=bobpw\r\n", "",
       {"alice@example.test"},
       {"Kontakt mit dem Server 'localhost'", "Die sichere SSL-Verbindung konnte nicht aufgebaut werden."}, false, {}},
      // The connect's notice carries the refusal.
      {"nobody listens", "SMTPPort=" + env("QL_CLOSED_PORT") + "\r\n", "", {"alice@example.test"},
       {"Kontakt mit dem Server 'localhost'", "Socket-Fehler: 10061"}, false, {}},
      {"wrong password", smtp + "SMTPAuth=1\r\nLogin=bob\r\nPassword=falsch\r\n", "", {"alice@example.test"},
       {"Kontakt mit dem Server 'localhost'", "Authentifizierung fehlgeschlagen."}, false, {}},
      // Our EHLO and HELO refused: the server's answer, then what it means (the log puts line
      // breaks as blanks).
      {"greeting refused", "SMTPPort=" + env("QL_NO_HELO_SMTP_PORT") + "\r\n", "", {"alice@example.test"},
       {"Kontakt mit dem Server 'localhost'", "Helo command rejected: Access denied\" Anmeldung fehlgeschlagen."}, false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.writeAccount("Work", c.accountLines);
    s.queue("m", "Work", c.control, c.recipients);
    ASSERT_EQ(s.send(), 0);
    const auto& main = s.main;
    const std::string logText = ql::e2e::readFile(s.log());
    for (const auto& piece : c.logHas) EXPECT_NE(logText.find(piece), std::string::npos) << piece << "\n" << logText;
    EXPECT_EQ(main.recordsOf(ql::frame::kSendMailBegins).empty(), !c.connects);
    EXPECT_TRUE(main.recordsOf(ql::frame::kMailSent).empty());
    const auto summary = main.recordsOf(ql::frame::kSendSummary);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].text.substr(0, 3), "0\r\n");
    const std::string prl = ql::e2e::readFile(s.sendDir() + "m.prl");
    std::string expectedPrl;
    for (const auto& r : c.remaining) expectedPrl += recipientRecord(r);
    EXPECT_EQ(prl, expectedPrl);
    // the queue is cleared at the end; what the main program needs stays
    for (const auto& f : s.queueFiles()) EXPECT_EQ(f, "m.prl");
  }
}

}  // namespace

namespace {

// The ways to the server that deliver: TLS, authentication, POP3 login first, DSN, and a mail
// that leaves nothing behind. Postfix names in its Received line what the session was.
TEST(SendRunDelivery, EveryWayToTheServerDelivers) {
  if (env("QL_SMTP_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
  struct Case {
    std::string name;
    std::string accountLines;
    std::string control;
    std::string protocol;  // in Postfix's Received line
    bool popFirst = false;
    bool dsnReport = false;
    bool delAfterSend = false;
    bool on465 = false;  // needs the test script's Postfix on port 465
  };
  const std::string smtp = "SMTPPort=" + env("QL_SMTP_PORT") + "\r\n";
  const Case cases[] = {
      {"plain", smtp, "", "with ESMTP id"},
      {"STARTTLS and AUTH", "SMTPPort=" + env("QL_SUBMISSION_PORT") + "\r\nSecureSmtp=1\r\nSMTPAuth=1\r\nLogin=bob\r\nPassword=bobpw\r\n",
       "", "with ESMTPSA id"},
      // No port: TLS from the first byte on 465.
      {"implicit TLS", "SecureSmtp=1\r\nSMTPAuth=1\r\nLogin=bob\r\nPassword=bobpw\r\n", "", "with ESMTPSA id", false,
       false, false, true},
      {"STARTTLS, own SMTP login",
       "SMTPPort=" + env("QL_SUBMISSION_PORT") + "\r\nSecureSmtp=1\r\nSMTPAuth=1\r\nSMTPAuthUser=1\r\nSMTPLogin=bob\r\n"
       "SMTPPassword=bobpw\r\nLogin=niemand\r\nPassword=falsch\r\n",
       "", "with ESMTPSA id"},
      {"POP3 login first", smtp + "SmtpAfterPop=1\r\nPOPServer=localhost\r\nPOPPort=" + env("QL_POP3_PORT") +
                               "\r\nLogin=bob\r\nPassword=bobpw\r\n",
       "", "with ESMTP id", true},
      {"DSN", smtp, "DSN=1;", "with ESMTP id", false, true},
      {"DelAfterSend", smtp, "DelAfterSend;", "with ESMTP id", false, false, true},
      // A server that refuses a greeting without a fully qualified name ("localhost").
      {"greeting with a fully qualified name", "SMTPPort=" + env("QL_STRICT_HELO_SMTP_PORT") + "\r\n", "", "with ESMTP id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.on465 && env("QL_SMTPS_465") != "1") {
      std::printf("[  SKIPPED ] %s: port 465 was taken when the servers started\n", c.name.c_str());
      continue;
    }
    Scene s;
    s.writeAccount("Work", c.accountLines);
    const Mail m = s.queue("m", "Work", c.control, {"alice@example.test"});
    ASSERT_EQ(s.send(), 0);
    const std::string logText = ql::e2e::readFile(s.log());
    EXPECT_EQ(logText, "");
    const auto got = arrived("alice", m.marker, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].ends_with(m.message)) << got[0];
    EXPECT_NE(got[0].find(c.protocol), std::string::npos) << got[0];
    EXPECT_EQ(s.main.recordsOf(ql::frame::kPopBeforeSmtp).size(), c.popFirst ? 1u : 0u);
    EXPECT_EQ(s.main.recordsOf(ql::frame::kMailSent).size(), c.delAfterSend ? 0u : 1u);
    EXPECT_EQ(s.queueFiles(), c.delAfterSend ? std::vector<std::string>{} : std::vector<std::string>{"m.hdr"});
    const auto summary = s.main.recordsOf(ql::frame::kSendSummary);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].text.substr(0, 4), "-1\r\n");
    if (c.dsnReport) {
      // The success report comes back to the sender, with the mail's header only.
      const auto reports = arrived("bob", m.marker, 1);
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_NE(reports[0].find("Action: delivered"), std::string::npos) << reports[0];
      EXPECT_EQ(reports[0].find(".punkt am Anfang"), std::string::npos) << reports[0];
    }
  }
}

}  // namespace

namespace {

// Mails given up before their content went out (every recipient refused or already served)
// count as sent, but leave nothing open on the connection: the mails after them go through the
// same session. "DelAfterSend" holds for them too, and no header file is written for a mail
// whose content was never sent. With three mails, at least one given-up mail has another after it.
TEST(SendRunGivenUp, MailsGivenUpBeforeTheirContentLeaveTheSessionReady) {
  if (env("QL_SMTP_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
  Scene s;
  s.writeAccount("Work", "SMTPPort=" + env("QL_SMTP_PORT") + "\r\n");
  // Refused, and the other recipient was served in an earlier run: none left after the refusal.
  s.queue("refused", "Work", "DelAfterSend;", {"blocked@example.test", "alice@example.test"});
  ql::e2e::writeFile(s.sendDir() + "refused.rcp",
                     recipientRecord("blocked@example.test") + recipientRecord("alice@example.test", 3));
  // Nobody left to send to at all: no RCPT is even tried.
  s.queue("served", "Work", "", {"carol@example.org", "bob@example.test"});
  ql::e2e::writeFile(s.sendDir() + "served.rcp",
                     recipientRecord("carol@example.org", 2) + recipientRecord("bob@example.test", 3));
  const Mail good = s.queue("good", "Work", "", {"alice@example.test"});
  ASSERT_EQ(s.send(), 0);

  const std::string logText = ql::e2e::readFile(s.log());
  EXPECT_EQ(logText.find("Fehler beim Senden der Mail."), std::string::npos) << logText;
  EXPECT_NE(logText.find("Keine weiteren g\xFCltigen Adressen gefunden."), std::string::npos) << logText;
  auto order = s.sentOrder();
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<std::string>{"good", "served"}));  // "refused" asked for no notice
  EXPECT_EQ(s.main.recordsOf(ql::frame::kSmtpConnecting).size(), 1u);
  const auto got = arrived("alice", good.marker, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].ends_with(good.message));
  EXPECT_EQ(s.queueFiles(), std::vector<std::string>{"good.hdr"});
  const auto summary = s.main.recordsOf(ql::frame::kSendSummary);
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0].text.substr(0, 4), "-1\r\n");
}

}  // namespace

namespace {

// A main program restarted while the module ran has a new window: the end summary goes to the
// window that carries "quillo_wndprop_main" by then, not to the one the module was started with.
TEST(SendRunMainWindow, EndSummaryFindsARestartedMainProgram) {
  if (env("QL_SMTP_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
  Scene s;
  s.writeAccount("Work", "SMTPPort=" + env("QL_SMTP_PORT") + "\r\n");
  s.queue("m", "Work", "", {"alice@example.test"});
  s.main.replaceMainOnCode = ql::frame::kSendMailBegins;
  ASSERT_EQ(s.send(), 0);
  std::vector<std::string> windows;
  for (const auto& r : s.main.records())
    if (r.code == ql::frame::kSendClosing || r.code == ql::frame::kSendSummary || r.code == ql::frame::kSendEnded)
      windows.push_back(r.window + " " + std::to_string(r.code));
  EXPECT_EQ(windows, (std::vector<std::string>{"main -22002", "main2 -22009", "broadcast -19003"}));
}

}  // namespace

namespace {

// A cancel from the main program while connecting or while the content goes out: the run ends
// at once, says nothing, and never leaves half a mail on the server or in the queue.
TEST(SendRunCancel, CancelEndsTheRunCleanly) {
  if (env("QL_SMTP_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
  for (int code : {ql::frame::kSmtpConnecting, ql::frame::kSendRecipient, ql::frame::kSendContent}) {
    SCOPED_TRACE(code);
    Scene s;
    s.writeAccount("Work", "SMTPPort=" + env("QL_SMTP_PORT") + "\r\nBufferLen=512\r\n");
    std::string body;
    for (int i = 0; i < 40000; ++i) body += "Zeile " + std::to_string(i) + " mit etwas Text, damit es dauert.\r\n";
    const Mail m = s.queue("m", "Work", "", {"alice@example.test"}, body);
    s.queue("n", "Work", "", {"alice@example.test"});
    s.main.cancelOnCode = code;
    ASSERT_EQ(s.send(), 0);
    EXPECT_EQ(ql::e2e::readFile(s.log()), "");  // a cancelled run shows no message
    // the first mail never completes after a cancel that came before its content ended
    EXPECT_TRUE(s.main.recordsOf(ql::frame::kMailSent).empty());
    const auto summary = s.main.recordsOf(ql::frame::kSendSummary);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].text.substr(0, 3), "0\r\n");
    EXPECT_EQ(s.queueFiles(), std::vector<std::string>{});
    const auto records = s.main.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().code, ql::frame::kSendEnded);
  }
}

}  // namespace

namespace {

// An account with its own SMTP login but no stored password: the run asks for it, in every run,
// and writes it nowhere. Cancelling the prompt ends the run without a word.
TEST(SendRunPassword, EmptySmtpPasswordIsAsked) {
  if (env("QL_SMTP_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
  for (const char* password : {"bobpw", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(password ? password : "Abbrechen");
    Scene s;
    s.writeAccount("Work", "SMTPPort=" + env("QL_SMTP_PORT") + "\r\nSMTPAuth=1\r\nSMTPAuthUser=1\r\nSMTPLogin=bob\r\n"
                           "Login=niemand\r\nPassword=falsch\r\n");
    const std::string accountFile = s.dir.path() + "Accounts\\Work.pop";
    const std::string scrambled = ql::e2e::readFile(accountFile);
    const Mail m = s.queue("m", "Work", "", {"alice@example.test"});
    HANDLE process = s.start("");  // attended: no log file
    ASSERT_TRUE(process);
    const auto label = ql::e2e::answerPasswordPrompt(GetProcessId(process), password);
    if (!label) {
      TerminateProcess(process, 1);
      FAIL() << "no password prompt";
    }
    EXPECT_EQ(*label, ql::utf8ToAnsi("Geben Sie das zum Authentifizieren bei Account 'Work' nötige SMTP-Paßwort ein."));
    EXPECT_EQ(s.main.waitFor(process, 60000), 0);
    EXPECT_EQ(s.main.recordsOf(ql::frame::kMailSent).size(), password ? 1u : 0u);
    if (password) {
      const auto got = arrived("alice", m.marker, 1);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_NE(got[0].find("with ESMTPA id"), std::string::npos) << got[0];
    }
    EXPECT_EQ(ql::e2e::readFile(accountFile), scrambled);  // the password is never written back
  }
}

}  // namespace

namespace {

// Postfix takes at most 10 MB: the bigger mail fails after its content, and the session it
// failed in is not used again (no RSET into a half-ended DATA); the other mail still goes out.
TEST(SendRunDataFailure, MailRefusedAfterItsContentClosesTheSession) {
  if (env("QL_SMTP_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
  Scene s;
  s.writeAccount("Work", "SMTPPort=" + env("QL_SMTP_PORT") + "\r\nBufferLen=65536\r\n");
  std::string body;
  const std::string line(998, 'x');
  while (body.size() < 11u * 1024 * 1024) body += line + "\r\n";
  const Mail big = s.queue("big", "Work", "", {"alice@example.test"}, body);
  const Mail small = s.queue("small", "Work", "", {"carol@example.org"});
  ASSERT_EQ(s.send(), 0);
  const std::string logText = ql::e2e::readFile(s.log());
  EXPECT_NE(logText.find("Fehler beim Senden der Mail."), std::string::npos) << logText;
  EXPECT_EQ(s.sentOrder(), std::vector<std::string>{"small"});
  // Which mail went first: the label of the transmission that ended in the small one's notice.
  std::string smallLabel;
  for (const auto& r : s.main.records()) {
    if (r.code == ql::frame::kSendMailBegins) smallLabel = r.text;
    if (r.code == ql::frame::kMailSent) break;
  }
  ASSERT_FALSE(smallLabel.empty());
  // Big first: its session is closed after the failure and the small mail opens a new one.
  const std::size_t sessions = smallLabel == "2/2" ? 2 : 1;
  EXPECT_EQ(s.main.recordsOf(ql::frame::kSmtpConnecting).size(), sessions);
  EXPECT_EQ(s.main.recordsOf(ql::frame::kSmtpDisconnecting).size(), sessions);
  const auto got = arrived("carol", small.marker, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].ends_with(small.message));
  EXPECT_EQ(s.queueFiles(), std::vector<std::string>{"small.hdr"});
  EXPECT_TRUE(arrived("alice", big.marker, 0).empty());
}

}  // namespace

namespace {

// One mail through both modules: sent by qlsnd32 to Postfix, fetched by qlchk32 from Dovecot,
// stored in the client's inbox with its text intact (a line that begins with a dot included).
TEST(SendRunRoundTrip, SentMailIsReceivedAgain) {
  if (env("QL_SMTP_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
  Scene s;
  s.writeAccount("Work", "SMTPPort=" + env("QL_SMTP_PORT") + "\r\n");
  const Mail m = s.queue("m", "Work", "", {"alice@example.test"}, "Hallo,\r\n.punkt am Anfang\r\n..zwei Punkte\r\n");
  ASSERT_EQ(s.send(), 0);
  ASSERT_EQ(arrived("alice", m.marker, 1).size(), 1u);

  const std::string inbox = s.dir.path() + "Post\\in\\";
  fs::create_directories(inbox);
  const std::string account = "POPServer=localhost\r\nPOPPort=" + env("QL_POP3_PORT") +
                              "\r\nLogin=alice\r\nPassword=alicepw\r\nAccountDir=" + s.dir.path() + "Post\\\r\n";
  ql::e2e::writeFile(s.dir.path() + "Accounts\\Post.pop", ql::scramble(account, ql::kDefaultScramblerKey));
  const std::string params = "Check=Post;ProgDir=" + s.dir.path() + ";UserDir=" + s.dir.path() + ";TempDir=" +
                             s.dir.path() + ";ActHwnd=" + std::to_string(reinterpret_cast<std::uintptr_t>(s.main.hwnd())) +
                             ";LogFile=" + s.dir.path() + "check.log;";
  ASSERT_EQ(s.main.waitFor(s.main.startModule(ql::e2e::binDir() + "qlchk32.exe", "QLCHK32\\QUILLO;", params, s.dir.path()),
                           120000),
            0);
  std::vector<std::string> stored;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(inbox, ec)) {
    const std::string content = ql::e2e::readFile(e.path().string());
    if (content.find(m.marker) != std::string::npos) stored.push_back(content);
  }
  ASSERT_EQ(stored.size(), 1u) << ql::e2e::readFile(s.dir.path() + "check.log");
  EXPECT_NE(stored[0].find("Hallo,\r\n.punkt am Anfang\r\n..zwei Punkte\r\n"), std::string::npos);
}

}  // namespace
