#include "transport/pop_connection_win.h"

#include "transport/pop_errors.h"

namespace ql::transport {

PopConnection::PopConnection(int timeoutSeconds)
    : stream_(effectivePopTimeout(timeoutSeconds), kPopErrSecureHandshake - 1), client_(stream_) {}

bool PopConnection::fail(const StreamResult& r) {
  connectFailed_ = true;
  connecting_ = false;
  switch (r.status) {
    case StreamStatus::Cancelled: connectError_ = kPopErrCancelled; connectDescription_.clear(); break;
    case StreamStatus::TimedOut: connectError_ = kPopErrTimeout; connectDescription_.clear(); break;
    case StreamStatus::Closed: connectError_ = kPopErrConnectionClosed; connectDescription_.clear(); break;
    default: connectError_ = r.errorNumber ? r.errorNumber : kPopErrNetwork; connectDescription_ = r.errorText; break;
  }
  stream_.close();
  return false;
}

bool PopConnection::connect(const std::string& host, int port, int options) {
  disconnect();
  connectCancel_.clear();
  connectFailed_ = false;
  connecting_ = true;
  host_ = host;
  options_ = options;
  auto r = stream_.socket().connect(host, port > 0 ? port : defaultPopPort(options), connectCancel_);
  if (r.status != StreamStatus::Ok) return fail(r);
  return greetAndSecure();
}

bool PopConnection::connectAsync(const std::string& host, int port, int options, HWND window, UINT message) {
  disconnect();
  connectCancel_.clear();
  connectFailed_ = false;
  host_ = host;
  options_ = options;
  auto r = stream_.socket().connectAsync(host, port > 0 ? port : defaultPopPort(options), window, message);
  if (r.status != StreamStatus::Ok) return fail(r);
  return true;
}

bool PopConnection::finishAsyncConnect() {
  connectCancel_.clear();
  connectFailed_ = false;
  connecting_ = true;
  stream_.socket().stopNotices();
  return greetAndSecure();
}

bool PopConnection::greetAndSecure() {
  const bool tlsFirst = (options_ & kPopOptionSecure) && !(options_ & kPopOptionStartTls);
  if (tlsFirst) {
    auto r = stream_.startTls(host_, connectCancel_);
    if (r.status != StreamStatus::Ok) return fail(r);
  }
  connecting_ = false;
  if (!client_.open()) {
    stream_.close();
    return false;
  }
  if ((options_ & kPopOptionSecure) && (options_ & kPopOptionStartTls)) {
    if (!client_.startTls()) {
      connectFailed_ = true;
      connectError_ = kPopErrSecureChannel;
      connectDescription_ = popErrorDescription(kPopErrSecureChannel);
      client_.disconnect();
      return false;
    }
    connecting_ = true;
    auto r = stream_.startTls(host_, connectCancel_);
    connecting_ = false;
    if (r.status != StreamStatus::Ok) {
      fail(r);
      client_.disconnect();
      return false;
    }
  }
  return true;
}

void PopConnection::cancel() {
  connectCancel_.set();
  client_.cancel();
}

void PopConnection::disconnect() {
  if (client_.isConnected()) client_.disconnect();
  stream_.close();
}

std::string PopConnection::errorText() const {
  if (connectFailed_) {
    auto description = connectDescription_.empty() ? popErrorDescription(connectError_) : connectDescription_;
    return popErrorText(connectError_, description, {});
  }
  return client_.errorText();
}

}  // namespace ql::transport
