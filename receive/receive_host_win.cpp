/*
 * Connects the receive run to Windows. Checker notices go to the checker window with its
 * registered message. The network start shares the `cancelled_` flag. Each connect() makes a new
 * PopConnection, which pop() and closeConnection() then use.
 */
#include "receive/receive_host_win.h"

#include "frame/codes.h"
#include "receive/chk_texts.h"

namespace ql::receive {
ReceiveHostWin::ReceiveHostWin(const ReceiveHostSetup& setup)
    : RunHostWin(setup.run),
      checker_(setup.checker),
      checkMessage_(setup.checkMessage),
      network_(setup.network, cancelled_) {}

void ReceiveHostWin::cancel() {
  cancelled_ = true;
  // When the network start does not take the cancel, a blocking call on the open connection is
  // cancelled instead.
  if (!network_.cancel() && connection_) connection_->cancel();
}

void ReceiveHostWin::notifyChecker(int code, std::int64_t value) {
  frame::notifyNumber(checker_, checkMessage_, code, static_cast<LPARAM>(value));
}

void ReceiveHostWin::notifyCheckerText(int code, const std::string& text) {
  frame::notifyText(checker_, checkMessage_, code, text);
}

transport::ConnectResult ReceiveHostWin::connect(const transport::Endpoint& endpoint) {
  // Replaces the connection of any earlier account.
  connection_ = std::make_unique<transport::PopConnection>(endpoint.timeoutSeconds);
  return network_.connect(*connection_, endpoint, transport::effectivePopTimeout(endpoint.timeoutSeconds),
                          {chkTexts().text(kServerClosed), chkTexts().text(kServerNotResponding), {}});
}

void ReceiveHostWin::closeConnection() {
  if (connection_) connection_->disconnect();
}

}  // namespace ql::receive
