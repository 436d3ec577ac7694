// The send run against the loopback Postfix of tests/servers/mailservers.sh, through a host that
// connects plainly: what a mail given up before its content leaves behind, on the session and in
// the send folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/scrambler.h"
#include "frame/codes.h"
#include "frame/message_log.h"
#include "send/queue_files.h"
#include "send/send_run.h"
#include "transport/tests/posix_socket_stream.h"
#include "transport/tests/temp_dir.h"

namespace ql::send {
namespace {

using transport::testing::PosixSocketStream;
using transport::testing::TempDir;

class NoNetworkStart : public transport::NetworkAccess {
 public:
  std::string activeDialupConnection() override { return {}; }
  transport::NetworkResult bringUpNetwork(const std::string&) override { return {}; }
};

// Unattended as the module runs in a script: every question answered Yes, every box OK.
class PostfixHost : public SendHost {
 public:
  std::vector<std::string> notices;   // "code text"
  std::vector<std::string> messages;  // the boxes' texts
  int connects = 0;

  void notify(int code, std::int64_t value) override { notices.push_back(std::to_string(code) + " " + std::to_string(value)); }
  void notifyText(int code, const std::string& text) override { notices.push_back(std::to_string(code) + " " + text); }
  int message(const std::string& text, int style) override {
    messages.push_back(text);
    return (style & 0x0F) == frame::mb::kYesNo ? frame::answer::kYes : frame::answer::kOk;
  }
  std::string askPassword(const std::string&) override { return {}; }
  bool letMessagesThrough() override { return false; }
  bool cancelled() const override { return false; }

  void setCaption(const std::string&) override {}
  std::int32_t today() const override { return 20261213; }
  transport::NetworkAccess& network() override { return network_; }
  transport::ConnectResult popConnect(const transport::Endpoint&) override { return {}; }
  transport::PopClient& pop() override { std::abort(); }
  std::string popErrorText() const override { return {}; }
  void popClose() override {}

  transport::ConnectResult smtpConnect(const transport::Endpoint& endpoint) override {
    ++connects;
    stream_ = std::make_unique<PosixSocketStream>();
    smtp_ = std::make_unique<transport::SmtpClient>(*stream_);
    transport::ConnectResult r;
    if (const std::string error = stream_->connectLoopback(endpoint.port); !error.empty()) {
      r.errorText = error;
      return r;
    }
    if (!smtp_->open() || !smtp_->hello(true, "client.quillo.test")) {
      r.errorText = smtp_->errorText();
      return r;
    }
    r.status = frame::Status::Done;
    return r;
  }
  transport::SmtpClient& smtp() override { return *smtp_; }
  std::string smtpErrorText() const override { return smtp_ ? smtp_->errorText() : std::string(); }
  void smtpClose() override {
    if (smtp_) smtp_->disconnect();
    if (stream_) stream_->close();
  }

 private:
  NoNetworkStart network_;
  std::unique_ptr<PosixSocketStream> stream_;
  std::unique_ptr<transport::SmtpClient> smtp_;
};

std::string records(const std::vector<std::pair<const char*, std::int16_t>>& recipients) {
  std::string out;
  for (const auto& [address, state] : recipients) {
    const RecipientRecord r = RecipientRecord::make(state, address);
    out.append(r.bytes.data(), r.bytes.size());
  }
  return out;
}

// Every way a mail is given up before its content went out, each followed in the queue by
// mails that must still go through the same session (the listing order is the file system's:
// with two given-up mails and one good one, some given-up mail always has a mail after it).
TEST(SendRunGivenUp, GivenUpMailsLeaveTheSessionReadyAndFollowTheirControlLine) {
  const char* port = std::getenv("QL_SMTP_PORT");
  if (!port) GTEST_SKIP() << "QL_SMTP_PORT unset: start tests/servers/mailservers.sh and load its servers.env";
  struct Case {
    const char* name;
    std::string control;
    std::vector<std::pair<const char*, std::int16_t>> recipients;
  };
  const Case cases[] = {
      // the only recipient still to serve is refused; the user answers Yes, and none is left
      {"refused, none left", "", {{"blocked@example.test", kRecipientToSend}, {"alice@example.test", kRecipientDone}}},
      {"refused, none left, DelAfterSend", "DelAfterSend;",
       {{"blocked@example.test", kRecipientToSend}, {"alice@example.test", kRecipientDone}}},
      // every recipient was dealt with in an earlier run: no RCPT at all
      {"nobody to send to", "", {{"carol@example.org", kRecipientRefused}, {"bob@example.test", kRecipientDone}}},
      {"nobody to send to, DelAfterSend", "DelAfterSend;",
       {{"carol@example.org", kRecipientRefused}, {"bob@example.test", kRecipientDone}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir.file("Accounts"));
    std::filesystem::create_directories(dir.file("send"));
    dir.write("Accounts/Work.pop", scramble("SMTPServer=localhost\r\nSMTPPort=" + std::string(port) +
                                                "\r\nEMail=bob@example.test\r\nAccountDir=" + dir.dir() + "Work/\r\n",
                                            kDefaultScramblerKey));
    const std::string mail = "From: bob@example.test\r\nSubject: Test\r\n\r\nText\r\n";
    for (const char* base : {"given1", "given2"}) {
      dir.write(std::string("send/") + base + ".snd", "X-QLSEND:Account=Work;" + c.control + "\r\n" + mail);
      dir.write(std::string("send/") + base + ".rcp", records(c.recipients));
    }
    dir.write("send/good.snd", "X-QLSEND:Account=Work;\r\n" + mail);
    dir.write("send/good.rcp", records({{"alice@example.test", kRecipientToSend}}));

    PostfixHost host;
    const SendSettings settings{dir.dir(), dir.file("send/"), dir.file("Accounts/"), "", std::string(kDefaultScramblerKey)};
    const SendSummary summary = runSend(settings, host);

    EXPECT_EQ(summary.sent, 3);
    EXPECT_EQ(host.connects, 1);
    for (const auto& m : host.messages) EXPECT_EQ(m.find("Fehler beim Senden der Mail."), std::string::npos) << m;
    std::vector<std::string> sentNotices;
    for (const auto& n : host.notices)
      if (n.starts_with(std::to_string(frame::kMailSent) + " ")) sentNotices.push_back(n.substr(n.rfind(',') + 1));
    std::sort(sentNotices.begin(), sentNotices.end());
    const bool delAfterSend = !c.control.empty();
    const std::vector<std::string> expectedNotices =
        delAfterSend ? std::vector<std::string>{"good"} : std::vector<std::string>{"given1", "given2", "good"};
    EXPECT_EQ(sentNotices, expectedNotices);
    // The header file stands for content that was sent: only the good mail has one.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("send"))) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"good.hdr"});
  }
}

}  // namespace
}  // namespace ql::send
