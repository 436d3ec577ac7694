#pragma once
// The receive run's surroundings in qlchk32: the module's link, message box and password prompt
// (RunHostWin), the tray checker, the network start and a POP3 connection that connects
// asynchronously with a notice to the receive window.
#include <windows.h>

#include <memory>

#include "frame/run_host_win.h"
#include "receive/receive_host.h"
#include "transport/network_host_win.h"
#include "transport/pop_connection_win.h"

namespace ql::receive {

struct ReceiveHostSetup {
  frame::RunHostSetup run;
  transport::NetworkHostSetup network;
  HWND checker = nullptr;               // the tray checker, or null
  UINT checkMessage = 0;                // "Quillo_Check"
};

class ReceiveHostWin final : public frame::RunHostWin<ReceiveHost> {
 public:
  explicit ReceiveHostWin(const ReceiveHostSetup& setup);

  // For the receive window's procedure: dial-up answers and the connect notice. True when taken.
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) { return network_.handleMessage(msg, wParam, lParam); }
  // The cancel, run from the window's timer: network start or blocking POP3 call.
  void cancel();
  // A new action of the mailbox manager starts without the last one's cancel.
  void resetCancel() { cancelled_ = false; }

  bool hasChecker() const override { return checker_ != nullptr; }
  void notifyChecker(int code, std::int64_t value) override;
  void notifyCheckerText(int code, const std::string& text) override;
  transport::NetworkAccess& network() override { return network_; }
  transport::ConnectResult connect(const transport::Endpoint& endpoint) override;
  transport::PopClient& pop() override { return connection_->client(); }
  std::string popErrorText() const override { return connection_ ? connection_->errorText() : std::string(); }
  void closeConnection() override;

 private:
  HWND checker_;
  UINT checkMessage_;
  transport::NetworkHostWin network_;
  std::unique_ptr<transport::PopConnection> connection_;
};

}  // namespace ql::receive
