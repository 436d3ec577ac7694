// The send run without Wine: the same queue files, account file and SMTP engine as qlsnd32, over
// a plain loopback connection, with notifications that cost nothing. bench/send/run puts it
// beside Python's smtplib to tell the server's cost from ours, and from Wine's.
//   native_send <user dir>   (its "send" folder holds the queue, "Accounts" the account files)
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "base/scrambler.h"
#include "base/step_times.h"
#include "bench/bench_host.h"
#include "send/send_run.h"
#include "transport/tests/posix_socket_stream.h"

namespace {

using namespace ql;

class BenchHost final : public bench::BenchRunHost<send::SendHost> {
 public:
  void setCaption(const std::string&) override {}
  std::int32_t today() const override { return 20261214; }

  transport::ConnectResult popConnect(const transport::Endpoint&) override { return {}; }
  transport::PopClient& pop() override { std::abort(); }
  std::string popErrorText() const override { return {}; }
  void popClose() override {}

  transport::ConnectResult smtpConnect(const transport::Endpoint& endpoint) override {
    stream_ = std::make_unique<transport::testing::PosixSocketStream>();
    smtp_ = std::make_unique<transport::SmtpClient>(*stream_);
    if (std::string error = stream_->connectLoopback(endpoint.port); !error.empty())
      return {frame::Status::Failed, 0, error};
    if (!smtp_->open() || !smtp_->hello(true, "bench.example.test"))
      return {frame::Status::Failed, smtp_->lastError(), smtp_->errorText()};
    return {frame::Status::Done, 0, {}};
  }
  transport::SmtpClient& smtp() override { return *smtp_; }
  std::string smtpErrorText() const override { return smtp_ ? smtp_->errorText() : std::string(); }
  void smtpClose() override {
    if (smtp_) smtp_->disconnect();
    if (stream_) stream_->close();
  }

 private:
  std::unique_ptr<transport::testing::PosixSocketStream> stream_;
  std::unique_ptr<transport::SmtpClient> smtp_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: native_send <user dir>\n");
    return 2;
  }
  const std::string user = std::string(argv[1]) + "/";
  const send::SendSettings settings{user, user + "send/", user + "Accounts/", "", std::string(kDefaultScramblerKey)};
  BenchHost host;
  const auto start = std::chrono::steady_clock::now();
  const send::SendSummary summary = send::runSend(settings, host);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("sent %d mails in %.3f s (%.3f ms a mail), %ld notifications\n", summary.sent, seconds,
              summary.sent ? seconds * 1000 / summary.sent : 0.0, host.notifications);
  writeStepTimesIfAsked();
  return summary.sent > 0 ? 0 : 1;
}
