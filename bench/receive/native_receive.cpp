// The receive run without Wine: the same account file, POP3 engine, choice of mails, import
// into the store and register as qlchk32, over a plain loopback connection. Prints the wall
// time, what the run stored and its peak memory; bench/receive/run puts it beside mpop and under perf.
//   native_receive <user dir> <temp dir> <account name>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/resource.h>

#include "base/clock.h"
#include "base/random_source.h"
#include "base/scrambler.h"
#include "base/step_times.h"
#include "bench/bench_host.h"
#include "receive/receive_run.h"
#include "transport/tests/posix_socket_stream.h"

namespace {

using namespace ql;

class BenchHost final : public bench::BenchRunHost<receive::ReceiveHost> {
 public:
  bool hasChecker() const override { return false; }
  void notifyChecker(int, std::int64_t) override {}
  void notifyCheckerText(int, const std::string&) override {}

  transport::ConnectResult connect(const transport::Endpoint& endpoint) override {
    stream_ = std::make_unique<transport::testing::PosixSocketStream>();
    pop_.reset();
    if (std::string error = stream_->connectLoopback(endpoint.port); !error.empty())
      return {frame::Status::Failed, 0, error};
    pop_ = std::make_unique<transport::PopClient>(*stream_);
    if (!pop_->open()) return {frame::Status::Failed, pop_->lastError(), pop_->errorText()};
    return {frame::Status::Done, 0, {}};
  }
  transport::PopClient& pop() override { return *pop_; }
  std::string popErrorText() const override { return pop_ ? pop_->errorText() : std::string(); }
  void closeConnection() override {
    if (pop_) pop_->disconnect();
    if (stream_) stream_->close();
  }

 private:
  std::unique_ptr<transport::testing::PosixSocketStream> stream_;
  std::unique_ptr<transport::PopClient> pop_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: native_receive <user dir> <temp dir> <account name>\n");
    return 2;
  }
  receive::ReceiveSettings settings;
  settings.userDir = std::string(argv[1]) + "/";
  settings.tempDir = std::string(argv[2]) + "/";
  settings.accountsDir = settings.userDir + "Accounts/";
  settings.attachDir = settings.userDir + "Attach/";
  settings.check = argv[3];
  settings.scramblerKey = std::string(ql::kDefaultScramblerKey);

  BenchHost host;
  SystemClock clock;
  SeededRandom random;
  const auto start = std::chrono::steady_clock::now();
  const receive::RunSummary summary = receive::runReceive(settings, host, clock, random);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("stored %d mails in %.3f s (%.3f ms a mail), %ld notifications, max RSS %ld kB\n", summary.stored, seconds,
              summary.stored ? seconds * 1000 / summary.stored : 0.0, host.notifications, usage.ru_maxrss);
  writeStepTimesIfAsked();
  return summary.workedThrough > 0 ? 0 : 1;
}
