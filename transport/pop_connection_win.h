#pragma once
// A POP3 connection as the receive and send modules use it: connect (waiting, or asynchronously
// with a notice to a window), TLS as the account's options say, then the POP3 engine.
#include <windows.h>

#include <string>

#include "transport/pop_client.h"
#include "transport/secure_connection_win.h"

namespace ql::transport {

class PopConnection {
 public:
  explicit PopConnection(int timeoutSeconds);
  ~PopConnection() { disconnect(); }

  // Connects and reads the greeting (TLS first or after STLS, as `options` say). Port 0 takes
  // the default of the options.
  bool connect(const std::string& host, int port, int options);
  // Starts connecting and returns: `window` then gets `message` with the socket event (16 connect,
  // 32 close) in the low word of lParam and the error number in the high word.
  bool connectAsync(const std::string& host, int port, int options, HWND window, UINT message);
  // After the notice of a successful connect: TLS and greeting, then the calls below.
  bool finishAsyncConnect();

  PopClient& client() { return client_; }
  void cancel();                 // gives up the call in progress (from a timer)
  bool isBlocking() const { return connecting_ || client_.isBlocking(); }
  bool isConnected() const { return client_.isConnected(); }
  void disconnect();             // QUIT when in step, then close

  int lastError() const { return connectFailed_ ? connectError_ : client_.lastError(); }
  std::string errorText() const;  // description (number) and the server's last reply

 private:
  bool fail(const StreamResult& r);
  bool greetAndSecure();

  SecureConnection stream_;
  PopClient client_;
  CancelFlag connectCancel_;
  std::string host_;
  int options_ = 0;
  bool connecting_ = false;
  bool connectFailed_ = false;
  int connectError_ = 0;
  std::string connectDescription_;
};

}  // namespace ql::transport
