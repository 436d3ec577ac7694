#pragma once
// The send run's surroundings in qlsnd32: the module's link, message box and password prompts
// (RunHostWin), the caption, the network start, and the POP3 and SMTP connections.
#include <windows.h>

#include <memory>

#include "frame/run_host_win.h"
#include "send/send_host.h"
#include "transport/network_host_win.h"
#include "transport/pop_connection_win.h"
#include "transport/smtp_connection_win.h"

namespace ql::send {

struct SendHostSetup {
  frame::RunHostSetup run;
  transport::NetworkHostSetup network;
};

class SendHostWin final : public frame::RunHostWin<SendHost> {
 public:
  explicit SendHostWin(const SendHostSetup& setup);

  // For the send window's procedure: dial-up answers and the connect notice. True when taken.
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) { return network_.handleMessage(msg, wParam, lParam); }
  // The cancel, run from the window's timer: network start or the blocking call.
  void cancel();
  // Closing the window: whatever is still open goes without a word.
  void abortAll();

  void setCaption(const std::string& caption) override { SetWindowTextA(setup_.window, caption.c_str()); }
  std::int32_t today() const override;
  transport::NetworkAccess& network() override { return network_; }
  transport::ConnectResult popConnect(const transport::Endpoint& endpoint) override;
  transport::PopClient& pop() override { return pop_->client(); }
  std::string popErrorText() const override { return pop_ ? pop_->errorText() : std::string(); }
  void popClose() override;
  transport::ConnectResult smtpConnect(const transport::Endpoint& endpoint) override;
  transport::SmtpClient& smtp() override { return smtp_->client(); }
  std::string smtpErrorText() const override { return smtp_ ? smtp_->errorText() : std::string(); }
  void smtpClose() override;

 private:
  transport::NetworkHostWin network_;
  std::unique_ptr<transport::PopConnection> pop_;
  std::unique_ptr<transport::SmtpConnection> smtp_;
};

}  // namespace ql::send
