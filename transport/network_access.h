#pragma once
// How a run reaches a mail server: the network start for an account, and the endpoint of its
// POP3 or SMTP server, decided here from the account so that the Windows side only connects.
#include <string>

#include "frame/status.h"
#include "transport/account_file.h"
#include "transport/connection_order.h"
#include "transport/network_start.h"

namespace ql::transport {

// Where and how to connect: port 0 takes the protocol's default for the options.
struct Endpoint {
  std::string host;
  int port = 0;
  int timeoutSeconds = 0;  // the account's value; the connection applies its own default to 0
  int options = 0;         // kPopOption* or kSmtpOption*: TLS from the start or after STLS/STARTTLS
};

Endpoint popEndpoint(const Account& account);
Endpoint smtpEndpoint(const Account& account);

struct ConnectResult {
  frame::Status status = frame::Status::Failed;  // Done: connected and greeted
  int errorNumber = 0;                           // failed: the library's error number, 0 for none
  std::string errorText;                         // failed: the text as the user sees it
};

// The network start of a run: the dial-up module, and the active dial-up connection that the
// connection order needs for start strings of kind 5.
class NetworkAccess {
 public:
  virtual ~NetworkAccess() = default;
  virtual std::string activeDialupConnection() = 0;
  virtual NetworkResult bringUpNetwork(const std::string& startString) = 0;
};

// Orders `items` by connection (see connection_order.h), asking for the active dial-up connection
// only when a start string of kind 5 needs it.
template <typename Item>
void orderByConnection(std::vector<Item>& items, std::string Item::*startString, std::string_view moduleStartString,
                       NetworkAccess& network) {
  bool kind5 = parseNetworkStart(moduleStartString).kind == 5;
  for (const auto& item : items) kind5 = kind5 || parseNetworkStart(item.*startString).kind == 5;
  orderByConnection(items, startString, moduleStartString, kind5 ? network.activeDialupConnection() : std::string());
}

}  // namespace ql::transport
