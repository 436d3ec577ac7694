#pragma once
// What the POP3 and the SMTP connection share: the opening (waiting, or asynchronously with a
// notice to a window), the cancel, the failures of the connect as the protocol numbers them,
// and the close. Each protocol adds how it greets and secures the connection.
#include <windows.h>

#include <string>

#include "transport/pop_errors.h"
#include "transport/secure_connection_win.h"

namespace ql::transport {

// A protocol's numbers for failures of the stream while connecting, and its descriptions.
struct ConnectErrorNumbers {
  int cancelled, timedOut, closed, network;
  std::string (*describe)(int number);
};

template <class Client>
class MailConnection {
 public:
  MailConnection(const MailConnection&) = delete;
  MailConnection& operator=(const MailConnection&) = delete;

  // Connects and greets (TLS first or after STLS/STARTTLS, as `options` say). Port 0 takes the
  // protocol's default for the options.
  bool connect(const std::string& host, int port, int options) {
    begin(host, port, options);
    connecting_ = true;
    if (auto r = stream_.socket().connect(host, port_, connectCancel_); r.status != StreamStatus::Ok) return fail(r);
    return greetAndSecure();
  }
  // Starts connecting and returns: `window` then gets `message` with the socket event (16 connect,
  // 32 close) in the low word of lParam and the error number in the high word.
  bool connectAsync(const std::string& host, int port, int options, HWND window, UINT message) {
    begin(host, port, options);
    auto r = stream_.socket().connectAsync(host, port_, window, message);
    return r.status == StreamStatus::Ok || fail(r);
  }
  // After the notice of a successful connect: TLS and greeting as connect() does them.
  bool finishAsyncConnect() {
    connectCancel_.clear();
    connectFailed_ = false;
    connecting_ = true;
    stream_.socket().stopNotices();
    return greetAndSecure();
  }
  // The notice reported a failed connect: keeps the socket error for errorText().
  void connectFailed(int socketError) { fail(socketFailure(socketError)); }

  Client& client() { return client_; }
  bool secure() const { return stream_.secure(); }
  void cancel() {  // gives up the call in progress (from a timer)
    connectCancel_.set();
    client_.cancel();
  }
  bool isBlocking() const { return connecting_ || client_.isBlocking(); }
  bool isConnected() const { return client_.isConnected(); }
  // QUIT when in step, then close.
  void disconnect() {
    if (client_.isConnected()) client_.disconnect();
    stream_.close();
  }

  int lastError() const { return connectFailed_ ? connectError_ : client_.lastError(); }
  // Description (number) and the server's last reply.
  std::string errorText() const {
    if (!connectFailed_) return client_.errorText();
    return popErrorText(connectError_, connectDescription_.empty() ? numbers_.describe(connectError_) : connectDescription_, {});
  }

 protected:
  MailConnection(int timeoutSeconds, int secureErrorBase, ConnectErrorNumbers numbers)
      : stream_(timeoutSeconds, secureErrorBase), client_(stream_), numbers_(numbers) {}
  virtual ~MailConnection() { disconnect(); }

  virtual int portFor(int port, int options) const = 0;
  // Greeting, TLS and whatever the protocol does before the connection is ready.
  virtual bool greetAndSecure() = 0;

  // A failure of the stream while connecting: remembered, and the connection closed.
  bool fail(const StreamResult& r) {
    switch (r.status) {
      case StreamStatus::Cancelled: return failWith(numbers_.cancelled);
      case StreamStatus::TimedOut: return failWith(numbers_.timedOut);
      case StreamStatus::Closed: return failWith(numbers_.closed);
      default: return failWith(r.errorNumber ? r.errorNumber : numbers_.network, r.errorText);
    }
  }
  bool failWith(int number, std::string description = {}) {
    connectFailed_ = true;
    connecting_ = false;
    connectError_ = number;
    connectDescription_ = std::move(description);
    client_.disconnect();
    stream_.close();
    return false;
  }

  SecureConnection stream_;
  Client client_;
  CancelFlag connectCancel_;
  std::string host_;
  int port_ = 0;
  int options_ = 0;
  bool connecting_ = false;

 private:
  void begin(const std::string& host, int port, int options) {  // forgets the last connection
    disconnect();
    connectCancel_.clear();
    connectFailed_ = false;
    host_ = host;
    port_ = portFor(port, options);
    options_ = options;
  }

  ConnectErrorNumbers numbers_;
  bool connectFailed_ = false;
  int connectError_ = 0;
  std::string connectDescription_;
};

}  // namespace ql::transport
