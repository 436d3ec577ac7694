#pragma once
// An SMTP connection as the send module uses it: connect, TLS as the options and the port say
// (TLS from the first byte on 465, STARTTLS on any other port), greeting and EHLO, then the
// SMTP engine.
#include <string>

#include "transport/secure_connection_win.h"
#include "transport/smtp_client.h"

namespace ql::transport {

class SmtpConnection {
 public:
  explicit SmtpConnection(int timeoutSeconds);
  ~SmtpConnection() { disconnect(); }

  // Connects, secures and greets. Port 0 takes the default of the options. Without the secure
  // option the server is greeted with EHLO as it is; with it, no command but STARTTLS and EHLO
  // goes out before TLS stands, so that credentials never travel in the clear.
  bool connect(const std::string& host, int port, int options);

  SmtpClient& client() { return client_; }
  bool secure() const { return stream_.secure(); }
  void cancel();  // gives up the call in progress (from a timer)
  void disconnect();

  int lastError() const { return connectFailed_ ? connectError_ : client_.lastError(); }
  std::string errorText() const;

 private:
  bool fail(const StreamResult& r);
  bool failWith(int number);

  SecureConnection stream_;
  SmtpClient client_;
  CancelFlag connectCancel_;
  bool connectFailed_ = false;
  int connectError_ = 0;
  std::string connectDescription_;
};

}  // namespace ql::transport
