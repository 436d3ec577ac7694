#pragma once
// The send run's surroundings in qlsnd32: notifications through the module's link, the module's
// message box, the password prompts, the dial-up module, and the POP3 and SMTP connections.
#include <windows.h>

#include <memory>

#include "frame/link_win.h"
#include "frame/messenger_win.h"
#include "send/send_host.h"
#include "transport/dialup_host_win.h"
#include "transport/pop_connection_win.h"
#include "transport/smtp_connection_win.h"

namespace ql::send {

struct SendHostSetup {
  HWND window = nullptr;  // the send window: dial-up answers come here
  frame::RegisteredMessages messages;
  frame::MainLink* link = nullptr;
  frame::Messenger* messenger = nullptr;
  std::string progDir;
};

class SendHostWin : public SendHost {
 public:
  explicit SendHostWin(const SendHostSetup& setup);

  // For the send window's procedure: dial-up answers and the connect notice. True when taken.
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // The cancel, run from the window's 1 ms timer: network start or the blocking call.
  void cancel();
  // Closing the window: whatever is still open goes without a word.
  void abortAll();

  void notify(int code, std::int64_t value) override;
  void notifyText(int code, const std::string& text) override;
  void setCaption(const std::string& caption) override;
  int message(const std::string& text, int style) override;
  std::string askPassword(const std::string& label) override;
  bool letMessagesThrough() override;
  bool cancelled() const override { return cancelled_; }
  std::string activeDialupConnection() override;
  transport::NetworkResult bringUpNetwork(const std::string& startString) override;
  std::int32_t today() const override;
  ConnectResult popConnect(const transport::Account& account) override;
  transport::PopClient& pop() override { return pop_->client(); }
  std::string popErrorText() const override { return pop_ ? pop_->errorText() : std::string(); }
  void popClose() override;
  ConnectResult smtpConnect(const transport::Account& account, int options) override;
  transport::SmtpClient& smtp() override { return smtp_->client(); }
  std::string smtpErrorText() const override { return smtp_ ? smtp_->errorText() : std::string(); }
  void smtpClose() override;

 private:
  SendHostSetup setup_;
  transport::DialupHostWin dialup_;
  std::unique_ptr<transport::PopConnection> pop_;
  std::unique_ptr<transport::SmtpConnection> smtp_;
  bool cancelled_ = false;
  bool connectNoticed_ = false;
  LPARAM connectNotice_ = 0;
  DWORD lastProgressMs_ = 0;
};

}  // namespace ql::send
