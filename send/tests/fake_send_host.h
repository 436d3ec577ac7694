#pragma once
// The send run's surroundings in a test: the recording host of fake_run_host.h, the captions
// set, and POP3 and SMTP servers played from scripts, one per connect.
#include <string>
#include <vector>

#include "send/send_host.h"
#include "transport/tests/fake_run_host.h"

namespace ql::send::testing {

class FakeSendHost final : public transport::testing::FakeRunHost<SendHost> {
 public:
  std::vector<std::string> captions;
  transport::testing::ScriptedServers<transport::PopClient> popServers;
  transport::testing::ScriptedServers<transport::SmtpClient> smtpServers;

  void setCaption(const std::string& caption) override { captions.push_back(caption); }
  std::int32_t today() const override { return 20261213; }

  transport::ConnectResult popConnect(const transport::Endpoint& endpoint) override {
    return popServers.connect(endpoint, [](transport::PopClient& c) { return c.open(); });
  }
  transport::PopClient& pop() override { return popServers.client(); }
  std::string popErrorText() const override { return popServers.errorText(); }
  void popClose() override { popServers.close(); }

  // As the module's connection does: greeting, then EHLO.
  transport::ConnectResult smtpConnect(const transport::Endpoint& endpoint) override {
    return smtpServers.connect(endpoint, [](transport::SmtpClient& c) { return c.open() && c.hello(true, "[127.0.0.1]"); });
  }
  transport::SmtpClient& smtp() override { return smtpServers.client(); }
  std::string smtpErrorText() const override { return smtpServers.errorText(); }
  void smtpClose() override { smtpServers.close(); }
};

}  // namespace ql::send::testing
