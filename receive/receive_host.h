#pragma once
// What the receive run needs from the module around it, beyond what every run needs: the tray
// checker, the network start and the POP3 connection. qlchk32 gives the Windows forms; tests
// give their own.
#include <cstdint>
#include <string>

#include "frame/run_host.h"
#include "transport/network_access.h"
#include "transport/pop_client.h"

namespace ql::receive {

class ReceiveHost : public frame::RunHost {
 public:
  // "Quillo_Check" notifications to the tray checker, when one is there.
  virtual bool hasChecker() const = 0;
  virtual void notifyChecker(int code, std::int64_t value) = 0;
  virtual void notifyCheckerText(int code, const std::string& text) = 0;

  virtual transport::NetworkAccess& network() = 0;

  // Connects to the account's POP3 server and reads the greeting.
  virtual transport::ConnectResult connect(const transport::Endpoint& endpoint) = 0;
  // The POP3 engine of the connection made by connect().
  virtual transport::PopClient& pop() = 0;
  // The connection's error text, as the user sees it.
  virtual std::string popErrorText() const = 0;
  // QUIT when the connection is in step (the server then commits the deletions), then close.
  virtual void closeConnection() = 0;
};

}  // namespace ql::receive
