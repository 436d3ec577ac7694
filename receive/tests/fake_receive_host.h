#pragma once
// The receive run's surroundings in a test: the recording host of fake_run_host.h, a tray
// checker that records what it hears, POP3 servers played from scripts, a fixed clock and a
// random source that walks through the temporary file names.
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/random_source.h"
#include "receive/receive_host.h"
#include "transport/tests/fake_run_host.h"

namespace ql::receive::testing {

class FakeReceiveHost final : public transport::testing::FakeRunHost<ReceiveHost> {
 public:
  bool checker = false;                   // a tray checker is there
  std::vector<std::string> checkerNotes;  // "code value", as the host's own notes
  transport::testing::ScriptedServers<transport::PopClient> servers;

  bool hasChecker() const override { return checker; }
  void notifyChecker(int code, std::int64_t value) override { checkerNotes.push_back(std::to_string(code) + " " + std::to_string(value)); }
  void notifyCheckerText(int code, const std::string& text) override { checkerNotes.push_back(std::to_string(code) + " " + text); }

  transport::ConnectResult connect(const transport::Endpoint& endpoint) override {
    return servers.connect(endpoint, [](transport::PopClient& c) { return c.open(); });
  }
  transport::PopClient& pop() override { return servers.client(); }
  std::string popErrorText() const override { return servers.errorText(); }
  void closeConnection() override { servers.close(); }
};

class FixedClock final : public Clock {
 public:
  LocalTime now() const override { return {2026, 12, 13, 8, 30, 0}; }
};

// 1, 2, 3, ... out of 9999: each draw a new four-digit name.
class SteppingRandom final : public RandomSource {
 public:
  double uniform() override { return static_cast<double>(++n_ % 9999) / 9999.0 + 1e-9; }

 private:
  int n_ = 0;
};

}  // namespace ql::receive::testing
