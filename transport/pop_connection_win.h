#pragma once
// A POP3 connection as the receive and send modules use it: connect (waiting, or asynchronously
// with a notice to a window), TLS as the account's options say, then the POP3 engine.
#include "transport/mail_connection_win.h"
#include "transport/pop_client.h"

namespace ql::transport {

class PopConnection final : public MailConnection<PopClient> {
 public:
  explicit PopConnection(int timeoutSeconds);
  ~PopConnection() override = default;

 private:
  int portFor(int port, int options) const override { return port > 0 ? port : defaultPopPort(options); }
  bool greetAndSecure() override;
};

}  // namespace ql::transport
