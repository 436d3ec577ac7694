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
  // Starts connecting and returns: `window` then gets `message` with the socket event (16 connect,
  // 32 close) in the low word of lParam and the error number in the high word.
  bool connectAsync(const std::string& host, int port, int options, HWND window, UINT message);
  // After the notice of a successful connect: TLS, greeting and EHLO as connect() does them.
  bool finishAsyncConnect();
  // The notice reported a failed connect: keeps the socket error for errorText().
  void connectFailed(int socketError);

  SmtpClient& client() { return client_; }
  bool secure() const { return stream_.secure(); }
  void cancel();  // gives up the call in progress (from a timer)
  void disconnect();

  int lastError() const { return connectFailed_ ? connectError_ : client_.lastError(); }
  std::string errorText() const;

 private:
  bool fail(const StreamResult& r);
  bool failWith(int number);
  void begin(const std::string& host, int port, int options);  // forgets the last connection
  bool greetAndSecure();

  SecureConnection stream_;
  SmtpClient client_;
  CancelFlag connectCancel_;
  std::string host_;
  int port_ = 0;
  int options_ = 0;
  bool connectFailed_ = false;
  int connectError_ = 0;
  std::string connectDescription_;
};

}  // namespace ql::transport
