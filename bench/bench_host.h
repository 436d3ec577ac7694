#pragma once
// What the native harnesses ask of their hosts beside the connection: no network start,
// notifications only counted, every message box printed and answered as in an unattended run.
#include <cstdio>
#include <string>

#include "frame/message_log.h"
#include "transport/network_access.h"

namespace ql::bench {

class NoNetworkStart final : public transport::NetworkAccess {
 public:
  std::string activeDialupConnection() override { return {}; }
  transport::NetworkResult bringUpNetwork(const std::string&) override { return {}; }
};

template <class Host>
class BenchRunHost : public Host {
 public:
  long notifications = 0;

  void notify(int, std::int64_t) override { ++notifications; }
  void notifyText(int, const std::string&) override { ++notifications; }
  int message(const std::string& text, int style) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return frame::automaticAnswer(style);
  }
  std::string askPassword(const std::string&) override { return {}; }
  bool letMessagesThrough() override { return false; }
  bool cancelled() const override { return false; }
  transport::NetworkAccess& network() override { return network_; }

 private:
  NoNetworkStart network_;
};

}  // namespace ql::bench
