#pragma once
// The receive run's surroundings in qlchk32: notifications through the module's link, the
// module's message box, the password prompt, the dial-up module and a POP3 connection that
// connects asynchronously with a notice to the receive window.
#include <windows.h>

#include <memory>

#include "frame/link_win.h"
#include "frame/messenger_win.h"
#include "receive/receive_host.h"
#include "transport/dialup_host_win.h"
#include "transport/pop_connection_win.h"

namespace ql::receive {

struct ReceiveHostSetup {
  HWND window = nullptr;               // the receive window: answers and connect notices come here
  frame::RegisteredMessages messages;
  frame::MainLink* link = nullptr;     // to the main program
  HWND checker = nullptr;              // the tray checker, or null
  frame::Messenger* messenger = nullptr;
  std::string progDir;
  bool silent = false;                 // "Silent=": unattended, field 5 of the dial-up start
};

class ReceiveHostWin : public ReceiveHost {
 public:
  explicit ReceiveHostWin(const ReceiveHostSetup& setup);

  // For the receive window's procedure: dial-up answers and the connect notice. True when taken.
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // The cancel, run from the window's 10 ms timer: network start or blocking POP3 call.
  void cancel();

  void notify(int code, std::int64_t value) override;
  void notifyText(int code, const std::string& text) override;
  bool hasChecker() const override { return setup_.checker != nullptr; }
  void notifyChecker(int code, std::int64_t value) override;
  void notifyCheckerText(int code, const std::string& text) override;
  int message(const std::string& text, int style) override;
  std::string askPassword(const std::string& account) override;
  bool letMessagesThrough() override;
  bool cancelled() const override { return cancelled_; }
  std::string activeDialupConnection() override;
  transport::NetworkResult bringUpNetwork(const std::string& startString) override;
  ConnectResult connect(const transport::Account& account, int options) override;
  transport::PopClient& pop() override { return connection_->client(); }
  std::string popErrorText() const override { return connection_ ? connection_->errorText() : std::string(); }
  void closeConnection() override;

 private:
  ReceiveHostSetup setup_;
  transport::DialupHostWin dialup_;
  std::unique_ptr<transport::PopConnection> connection_;
  bool cancelled_ = false;
  DWORD lastProgressMs_ = 0;
  bool connectNoticed_ = false;
  LPARAM connectNotice_ = 0;
};

}  // namespace ql::receive
