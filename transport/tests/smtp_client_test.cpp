// The SMTP engine against a scripted server: what the loopback Postfix never does (garbage and
// overlong replies, a connection dropped mid-mail, stalls, a pause to cancel in), the CRAM-MD5
// example of RFC 2195 (Postfix here offers no CRAM-MD5), and the bytes of DATA on the wire.
#include "transport/smtp_client.h"

#include <gtest/gtest.h>

#include "transport/smtp_errors.h"
#include "transport/tests/scripted_stream.h"

namespace ql::transport {
namespace {

using testing::After;
using testing::ScriptedStream;
using testing::Step;

const std::string kGreeting = "220 mail.example.test ESMTP\r\n";
const std::string kEhloReply =
    "250-mail.example.test\r\n250-PIPELINING\r\n250-SIZE 10240000\r\n250-AUTH=LOGIN PLAIN CRAM-MD5\r\n"
    "250-ENHANCEDSTATUSCODES\r\n250-DSN\r\n250 8BITMIME\r\n";

std::vector<Step> greeted(std::vector<Step> more, std::string ehloReply = kEhloReply) {
  std::vector<Step> steps = {{"EHLO client.test", ehloReply}};
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// "SecureSmtp" 1: TLS from the first byte on port 465, also when no port is given; STARTTLS on
// any other port.
TEST(TransportSmtpConnect, PortsAndSecureOptions) {
  struct Case {
    int secureSmtp, accountPort, port;
    bool implicitTls, startTls;
  };
  const Case cases[] = {
      {0, 0, 25, false, false},  {0, 587, 587, false, false}, {0, 465, 465, false, false},
      {1, 0, 465, true, false},  {1, 465, 465, true, false},  {1, 587, 587, false, true},
      {1, 25, 25, false, true},  {2, 0, 25, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "SecureSmtp " << c.secureSmtp << ", SMTPPort " << c.accountPort);
    const int options = smtpConnectOptions(c.secureSmtp);
    EXPECT_EQ(options, c.secureSmtp == 1 ? kSmtpOptionSecure : 0);
    const int port = effectiveSmtpPort(c.accountPort, options);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(smtpImplicitTls(port, options), c.implicitTls);
    EXPECT_EQ(smtpStartTls(port, options), c.startTls);
  }
  EXPECT_EQ(effectiveSmtpTimeout(0), kSmtpDefaultTimeoutSeconds);
  EXPECT_EQ(effectiveSmtpTimeout(17), 17);
}

// Replies in pieces of these sizes: lines and codes cut anywhere.
class TransportSmtpSession : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TransportSmtpSession, CramMd5DsnMailAndQuit) {
  ScriptedStream server(
      kGreeting,
      greeted({{"AUTH CRAM-MD5", "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n"},
               // RFC 2195's example answer for user "tim", password "tanstaaftanstaaf"
               {"dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw", "235 2.7.0 Authentication successful\r\n"},
               {"MAIL FROM:<tim@example.test> RET=HDRS ENVID=id+2B1+3Dx", "250 2.1.0 Ok\r\n"},
               {"RCPT TO:<anna@example.test> NOTIFY=SUCCESS,FAILURE,DELAY", "250 2.1.5 Ok\r\n"},
               {"DATA", "354 End data with <CR><LF>.<CR><LF>\r\n"},
               {"Subject: x", ""},
               {"", ""},
               {"body", ""},
               {".", "250 2.0.0 Ok: queued as 1234\r\n"},
               {"QUIT", "221 2.0.0 Bye\r\n"}}),
      GetParam());
  SmtpClient smtp(server);
  ASSERT_TRUE(smtp.open()) << smtp.errorText();
  ASSERT_TRUE(smtp.hello(true, "client.test")) << smtp.errorText();
  unsigned bits = 0;
  ASSERT_TRUE(smtp.extendedOptions(bits));
  EXPECT_EQ(bits, kSmtpExtPipelining | kSmtpExtSize | kSmtpExtAuth | kSmtpExtEnhancedCodes | kSmtpExtDsn | kSmtpExt8BitMime);
  ASSERT_TRUE(smtp.authenticate("tim", "tanstaaftanstaaf")) << smtp.errorText();
  ASSERT_TRUE(smtp.setDeliveryOptions(14));
  ASSERT_TRUE(smtp.beginMessage("tim@example.test", "id+1=x")) << smtp.errorText();
  ASSERT_TRUE(smtp.addRecipient("anna@example.test")) << smtp.errorText();
  const std::string mail = "Subject: x\r\n\r\nbody\r\n";
  ASSERT_EQ(smtp.write(mail.data(), mail.size()), static_cast<long>(mail.size()));
  ASSERT_TRUE(smtp.endMessage()) << smtp.errorText();
  EXPECT_EQ(smtp.lastReply(), "250 2.0.0 Ok: queued as 1234");
  smtp.disconnect();
  EXPECT_TRUE(server.allStepsDone());
  EXPECT_TRUE(server.isClosed());
}

INSTANTIATE_TEST_SUITE_P(ReplyPieces, TransportSmtpSession, ::testing::Values(1, 3, 8192));

// Dot-stuffing and CR LF line ends, whatever the chunks the mail comes in.
TEST(TransportSmtpData, LinesOnTheWire) {
  struct Case {
    const char* mail;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\n.b\r\n", {"a", "..b"}},
      {".\r\n..\r\n", {"..", "..."}},
      {"a\nb\n", {"a", "b"}},        // a lone LF ends a line
      {"a\rb", {"a", "b"}},          // so does a lone CR; the last line gets its CR LF
      {".", {".."}},
      {"x\r\n\r\n.\r\nmid.dle\r\n", {"x", "", "..", "mid.dle"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {1, 2, 100}) {
      SCOPED_TRACE(::testing::PrintToString(c.mail) + " in chunks of " + std::to_string(chunk));
      std::vector<Step> steps = {{"HELO client.test", "250 hi\r\n"},
                                 {"MAIL FROM:<a@x.test>", "250 ok\r\n"},
                                 {"RCPT TO:<b@x.test>", "250 ok\r\n"},
                                 {"DATA", "354 go\r\n"}};
      for (const auto& line : c.lines) steps.push_back({line, ""});
      steps.push_back({".", "250 queued\r\n"});
      ScriptedStream server(kGreeting, steps);
      SmtpClient smtp(server);
      ASSERT_TRUE(smtp.open() && smtp.hello(false, "client.test") && smtp.beginMessage("a@x.test") &&
                  smtp.addRecipient("b@x.test"))
          << smtp.errorText();
      const std::string_view mail(c.mail);
      for (std::size_t at = 0; at < mail.size(); at += chunk) {
        auto piece = mail.substr(at, chunk);
        ASSERT_EQ(smtp.write(piece.data(), piece.size()), static_cast<long>(piece.size()));
      }
      ASSERT_TRUE(smtp.endMessage()) << smtp.errorText();
      EXPECT_TRUE(server.allStepsDone());
    }
  }
}

TEST(TransportSmtpHello, HeloWhenEhloIsUnknown) {
  ScriptedStream server(kGreeting, {{"EHLO client.test", "502 5.5.2 Error: command not recognized\r\n"},
                                    {"HELO client.test", "250 mail.example.test\r\n"}});
  SmtpClient smtp(server);
  ASSERT_TRUE(smtp.open());
  ASSERT_TRUE(smtp.hello(true, "client.test")) << smtp.errorText();
  EXPECT_EQ(smtp.lastError(), 0);
  unsigned bits = 0;
  EXPECT_FALSE(smtp.extendedOptions(bits));
  EXPECT_FALSE(smtp.setDeliveryOptions(kSmtpNotifyAll));
  EXPECT_EQ(smtp.lastError(), kSmtpErrDsnUnavailable);
  EXPECT_TRUE(server.allStepsDone());
}

TEST(TransportSmtpAuth, PlainAndLoginDialogues) {
  // PLAIN where the server wants the credentials after an empty challenge, and LOGIN
  ScriptedStream server(kGreeting,
                        greeted({{"AUTH PLAIN AGFubmEAZ2VoZWlt", "334 \r\n"},
                                 {"AGFubmEAZ2VoZWlt", "235 ok\r\n"},
                                 {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
                                 {"YW5uYQ==", "334 UGFzc3dvcmQ6\r\n"},
                                 {"Z2VoZWlt", "535 5.7.8 Error: authentication failed\r\n"}}));
  SmtpClient smtp(server);
  ASSERT_TRUE(smtp.open() && smtp.hello(true, "client.test"));
  EXPECT_TRUE(smtp.authenticate("anna", "geheim", SmtpAuthMechanism::Plain)) << smtp.errorText();
  EXPECT_FALSE(smtp.authenticate("anna", "geheim", SmtpAuthMechanism::Login));
  EXPECT_EQ(smtp.lastError(), kSmtpErrAuthRefused);
  EXPECT_EQ(smtp.errorText(),
            smtpErrorDescription(kSmtpErrAuthRefused) +
                " (27104)\r\nLetzte Meldung des Servers: \"535 5.7.8 Error: authentication failed\"");
  EXPECT_TRUE(server.allStepsDone());
}

// Replies no real server sends: each leaves the connection unusable, with its own error.
TEST(TransportSmtpMisbehaviour, BrokenGreetings) {
  struct Case {
    const char* name;
    std::string greeting;
    After after;
    int error;
  };
  const Case cases[] = {
      {"garbage", "hello there\r\n", After::Continue, kSmtpErrBadReply},
      {"badCode", "999 what\r\n", After::Continue, kSmtpErrBadReply},
      {"mixedCodes", "220-first\r\n250 second\r\n", After::Continue, kSmtpErrBadReply},
      {"overlong", "220 " + std::string(5000, 'x') + "\r\n", After::Continue, kSmtpErrLineTooLong},
      {"endless", [] {
         std::string s;
         for (int i = 0; i < 1200; ++i) s += "220-more\r\n";
         return s;
       }(), After::Continue, kSmtpErrReplyTooLong},
      {"cutShort", "220-first\r\n", After::Drop, kSmtpErrConnectionClosed},
      {"stall", "220-first\r\n", After::Stall, kSmtpErrTimeout},
      {"reset", "", After::Fail, 10054},
      {"noService", "554 5.3.2 no service\r\n", After::Continue, kSmtpErrServerRefused},
      {"later", "421 4.3.2 try later\r\n", After::Continue, kSmtpErrServerBusy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedStream server(c.greeting, {}, 8192, c.after);
    SmtpClient smtp(server);
    EXPECT_FALSE(smtp.open());
    EXPECT_EQ(smtp.lastError(), c.error) << smtp.errorText();
    EXPECT_FALSE(smtp.isConnected());
    EXPECT_FALSE(smtp.hello(true, "client.test"));
    EXPECT_EQ(smtp.lastError(), kSmtpErrNotConnected);
    smtp.disconnect();
    EXPECT_TRUE(server.commands.empty()) << "spoke to a broken server: " << server.commands.front();
  }
}

TEST(TransportSmtpMisbehaviour, SecureChannelNumbers) {
  struct Case {
    StreamResult result;
    int error;
  };
  const Case cases[] = {
      {StreamResult::failed(26781, ""), kSmtpErrSecureHandshake},
      {StreamResult::failed(26782, ""), kSmtpErrSecureCertificateUntrusted},
      {StreamResult::failed(26783, "Name passt nicht"), kSmtpErrSecureCertificateName},
      {StreamResult::failed(26784, ""), kSmtpErrSecureChannel},
      {StreamResult::failed(10061, "refused"), 10061},
      {StreamResult::failed(0, ""), kSmtpErrNetwork},
      {StreamResult::of(StreamStatus::Closed), kSmtpErrConnectionClosed},
  };
  for (const Case& c : cases) {
    const SmtpFailure failure = smtpStreamFailure(c.result);
    EXPECT_EQ(failure.number, c.error);
    EXPECT_EQ(isSmtpSecureConnectionError(failure.number), c.error >= 27181 && c.error <= 27184);
    EXPECT_EQ(failure.description, c.result.errorText.empty() ? smtpErrorDescription(c.error) : c.result.errorText);
    EXPECT_FALSE(failure.description.empty());
  }
}

std::vector<Step> inData(std::vector<Step> more) {
  std::vector<Step> steps = {{"HELO client.test", "250 hi\r\n"},
                             {"MAIL FROM:<a@x.test>", "250 ok\r\n"},
                             {"RCPT TO:<b@x.test>", "250 ok\r\n"},
                             {"DATA", "354 go\r\n"}};
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

void startMail(SmtpClient& smtp, std::string_view text) {
  ASSERT_TRUE(smtp.open() && smtp.hello(false, "client.test") && smtp.beginMessage("a@x.test") &&
              smtp.addRecipient("b@x.test"))
      << smtp.errorText();
  ASSERT_EQ(smtp.write(text.data(), text.size()), static_cast<long>(text.size())) << smtp.errorText();
}

// After a failure during DATA the connection cannot take RSET (it would be a line of the mail):
// it is closed, and a new one is needed for the next mail.
TEST(TransportSmtpMisbehaviour, DropAtTheEndOfDataAllowsNoReset) {
  ScriptedStream server(kGreeting, inData({{"line", ""}, {".", "", After::Drop}}));
  SmtpClient smtp(server);
  ASSERT_NO_FATAL_FAILURE(startMail(smtp, "line\r\n"));
  EXPECT_FALSE(smtp.endMessage());
  EXPECT_EQ(smtp.lastError(), kSmtpErrConnectionClosed);
  EXPECT_FALSE(smtp.isConnected());
  EXPECT_FALSE(smtp.reset());
  EXPECT_EQ(smtp.lastError(), kSmtpErrNotConnected);
  smtp.disconnect();
  EXPECT_EQ(server.commands.back(), ".");
  EXPECT_TRUE(server.allStepsDone());
}

TEST(TransportSmtpMisbehaviour, ResetInTheMiddleOfDataClosesInstead) {
  ScriptedStream server(kGreeting, inData({}));
  SmtpClient smtp(server);
  ASSERT_NO_FATAL_FAILURE(startMail(smtp, "half a line"));
  EXPECT_FALSE(smtp.reset());
  EXPECT_TRUE(server.isClosed());
  EXPECT_EQ(server.commands.back(), "DATA");  // neither the half line nor RSET went out
  EXPECT_FALSE(smtp.isConnected());
}

TEST(TransportSmtpMisbehaviour, RefusedMailAtTheEndKeepsTheConnection) {
  ScriptedStream server(kGreeting, inData({{"spam", ""},
                                           {".", "554 5.7.1 message refused\r\n"},
                                           {"RSET", "250 ok\r\n"},
                                           {"QUIT", "221 bye\r\n"}}));
  SmtpClient smtp(server);
  ASSERT_NO_FATAL_FAILURE(startMail(smtp, "spam\r\n"));
  EXPECT_FALSE(smtp.endMessage());
  EXPECT_EQ(smtp.lastError(), kSmtpErrServerRefused);
  EXPECT_EQ(smtp.lastReplyCode(), 554);
  EXPECT_TRUE(smtp.reset()) << smtp.errorText();
  smtp.disconnect();
  EXPECT_TRUE(server.allStepsDone());
}

// Where the server allows pipelining, the RSET after a finished mail goes out with the next
// MAIL FROM, in one write, and its reply is read first; a refused RSET fails that MAIL FROM
// and leaves the session in step.
TEST(TransportSmtpPipelining, TheResetAfterAMailGoesWithTheNextCommand) {
  struct Case {
    const char* name;
    std::string resetReply;
    bool secondMailBegins;
  };
  const Case cases[] = {{"reset accepted", "250 2.0.0 Ok\r\n", true}, {"reset refused", "502 5.5.2 no\r\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedStream server(kGreeting, greeted({{"MAIL FROM:<a@x.test>", "250 ok\r\n"},
                                              {"RCPT TO:<b@x.test>", "250 ok\r\n"},
                                              {"DATA", "354 go\r\n"},
                                              {"text", ""},
                                              {".", "250 queued\r\n"},
                                              {"RSET", c.resetReply},
                                              {"MAIL FROM:<a@x.test>", "250 ok\r\n"},
                                              {"QUIT", "221 bye\r\n"}}));
    server.pipelining = true;
    SmtpClient smtp(server);
    ASSERT_TRUE(smtp.open() && smtp.hello(true, "client.test") && smtp.beginMessage("a@x.test") &&
                smtp.addRecipient("b@x.test") && smtp.write("text\r\n", 6) == 6 && smtp.endMessage())
        << smtp.errorText();
    const int writesBefore = server.writes;
    EXPECT_TRUE(smtp.reset());
    EXPECT_EQ(server.writes, writesBefore) << "nothing sent yet";
    EXPECT_EQ(smtp.beginMessage("a@x.test"), c.secondMailBegins) << smtp.errorText();
    EXPECT_EQ(server.writes, writesBefore + 1) << "RSET and MAIL FROM in one write";
    if (!c.secondMailBegins) {
      EXPECT_EQ(smtp.lastError(), kSmtpErrServerRefused);
      EXPECT_EQ(smtp.lastReplyCode(), 502);
      EXPECT_TRUE(smtp.isConnected());
    }
    smtp.disconnect();
    EXPECT_TRUE(server.allStepsDone());
  }
}

TEST(TransportSmtpCancel, CancelWhileWaitingForARecipient) {
  ScriptedStream server(kGreeting, {{"HELO client.test", "250 hi\r\n"},
                                    {"MAIL FROM:<a@x.test>", "250 ok\r\n"},
                                    {"RCPT TO:<b@x.test>", "", After::Pause, "250 ok\r\n"}});
  SmtpClient smtp(server);
  server.onWait = [&] { smtp.cancel(); };
  ASSERT_TRUE(smtp.open() && smtp.hello(false, "client.test") && smtp.beginMessage("a@x.test"));
  EXPECT_FALSE(smtp.addRecipient("b@x.test"));
  EXPECT_EQ(smtp.lastError(), kSmtpErrCancelled);
  EXPECT_FALSE(smtp.isConnected());
  smtp.disconnect();
  EXPECT_EQ(server.commands.back(), "RCPT TO:<b@x.test>");  // no QUIT into a pending reply
}

// Plain text the server (or someone on the way) sends behind the STARTTLS answer must not be
// read as an answer inside the secure session.
TEST(TransportSmtpStartTls, BytesBehindTheAnswerAreDropped) {
  ScriptedStream server(kGreeting, greeted({{"STARTTLS", "220 2.0.0 Ready to start TLS\r\n250 injected\r\n"},
                                            {"EHLO client.test", kEhloReply}},
                                           "250-mail.example.test\r\n250 STARTTLS\r\n"));
  SmtpClient smtp(server);
  ASSERT_TRUE(smtp.open() && smtp.hello(true, "client.test"));
  unsigned bits = 0;
  ASSERT_TRUE(smtp.extendedOptions(bits));
  EXPECT_EQ(bits, kSmtpExtStartTls);
  ASSERT_TRUE(smtp.startTls()) << smtp.errorText();
  EXPECT_FALSE(smtp.extendedOptions(bits));
  EXPECT_FALSE(smtp.authenticate("anna", "geheim"));  // not before the new greeting
  ASSERT_TRUE(smtp.hello(true, "client.test")) << smtp.errorText();
  ASSERT_TRUE(smtp.extendedOptions(bits));
  EXPECT_TRUE(bits & kSmtpExtDsn) << "the injected line was taken for the EHLO answer";
  EXPECT_TRUE(server.allStepsDone());
}

TEST(TransportSmtpArguments, LinesThatWouldBreakTheCommand) {
  ScriptedStream server(kGreeting, {{"HELO client.test", "250 hi\r\n"}, {"MAIL FROM:<a@x.test>", "250 ok\r\n"}});
  SmtpClient smtp(server);
  ASSERT_TRUE(smtp.open() && smtp.hello(false, "client.test"));
  EXPECT_FALSE(smtp.addRecipient("b@x.test"));
  EXPECT_EQ(smtp.lastError(), kSmtpErrWrongState);
  for (std::string_view bad : {std::string_view("a@x.test\r\nRSET"), std::string_view("a@x.test> SIZE=1"),
                               std::string_view("a\0b", 3)}) {
    EXPECT_FALSE(smtp.beginMessage(bad));
    EXPECT_EQ(smtp.lastError(), kSmtpErrInvalidArgument);
  }
  ASSERT_TRUE(smtp.beginMessage("a@x.test"));
  EXPECT_FALSE(smtp.addRecipient(""));
  EXPECT_EQ(smtp.lastError(), kSmtpErrInvalidArgument);
  EXPECT_TRUE(server.allStepsDone());
}

// The greeting names the computer by its fully qualified name, else by the address literal of
// our end of the connection (RFC 5321 4.1.3): never a bare host name such as "localhost".
TEST(TransportSmtpHelloDomain, FullyQualifiedNameOrAddressLiteral) {
  struct Case {
    const char* name;
    const char* address;
    const char* expected;
  };
  const Case cases[] = {
      {"pc7.quillo.test", "192.0.2.7", "pc7.quillo.test"},
      {"pc7.quillo.test.", "192.0.2.7", "pc7.quillo.test"},  // the root's dot
      {"pc7", "192.0.2.7", "[192.0.2.7]"},
      {"localhost", "127.0.0.1", "[127.0.0.1]"},
      {"", "10.1.2.3", "[10.1.2.3]"},
      {"", "", "[127.0.0.1]"},
      {"pc7", "2001:db8::1", "[IPv6:2001:db8::1]"},
      // not a name a server would take: an empty label, a label starting with "-", other characters
      {"pc7..quillo.test", "192.0.2.7", "[192.0.2.7]"},
      {"-pc7.quillo.test", "192.0.2.7", "[192.0.2.7]"},
      {"pc 7.quillo.test", "192.0.2.7", "[192.0.2.7]"},
      {"b\xFCro.quillo.test", "192.0.2.7", "[192.0.2.7]"},
  };
  for (const auto& c : cases) EXPECT_EQ(smtpHelloDomain(c.name, c.address), c.expected) << c.name << " " << c.address;
}

}  // namespace
}  // namespace ql::transport
