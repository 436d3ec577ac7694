#include "transport/smtp_connection_win.h"

#include "transport/pop_errors.h"
#include "transport/smtp_errors.h"

namespace ql::transport {

SmtpConnection::SmtpConnection(int timeoutSeconds)
    : stream_(effectiveSmtpTimeout(timeoutSeconds), kSmtpErrSecureHandshake - 1), client_(stream_) {}

bool SmtpConnection::failWith(int number) {
  connectFailed_ = true;
  connectError_ = number;
  connectDescription_ = smtpErrorDescription(number);
  client_.disconnect();
  stream_.close();
  return false;
}

bool SmtpConnection::fail(const StreamResult& r) {
  switch (r.status) {
    case StreamStatus::Cancelled: return failWith(kSmtpErrCancelled);
    case StreamStatus::TimedOut: return failWith(kSmtpErrTimeout);
    case StreamStatus::Closed: return failWith(kSmtpErrConnectionClosed);
    default: break;
  }
  failWith(r.errorNumber ? r.errorNumber : kSmtpErrNetwork);
  if (!r.errorText.empty()) connectDescription_ = r.errorText;
  return false;
}

void SmtpConnection::begin(const std::string& host, int port, int options) {
  disconnect();
  connectCancel_.clear();
  connectFailed_ = false;
  host_ = host;
  port_ = effectiveSmtpPort(port, options);
  options_ = options;
}

bool SmtpConnection::connect(const std::string& host, int port, int options) {
  begin(host, port, options);
  if (auto r = stream_.socket().connect(host, port_, connectCancel_); r.status != StreamStatus::Ok) return fail(r);
  return greetAndSecure();
}

bool SmtpConnection::connectAsync(const std::string& host, int port, int options, HWND window, UINT message) {
  begin(host, port, options);
  auto r = stream_.socket().connectAsync(host, port_, window, message);
  return r.status == StreamStatus::Ok || fail(r);
}

bool SmtpConnection::finishAsyncConnect() {
  connectFailed_ = false;
  stream_.socket().stopNotices();
  return greetAndSecure();
}

void SmtpConnection::connectFailed(int socketError) {
  fail(socketFailure(socketError));
}

bool SmtpConnection::greetAndSecure() {
  if (smtpImplicitTls(port_, options_)) {
    if (auto r = stream_.startTls(host_, connectCancel_); r.status != StreamStatus::Ok) return fail(r);
  }
  if (!client_.open() || !client_.hello(true)) {
    stream_.close();
    return false;
  }
  if (smtpStartTls(port_, options_)) {
    // A server that does not offer STARTTLS is refused rather than used in the clear.
    unsigned extensions = 0;
    if (!client_.extendedOptions(extensions) || !(extensions & kSmtpExtStartTls) || !client_.startTls())
      return failWith(kSmtpErrSecureChannel);
    if (auto r = stream_.startTls(host_, connectCancel_); r.status != StreamStatus::Ok) return fail(r);
    if (!client_.hello(true)) {
      stream_.close();
      return false;
    }
  }
  return true;
}

void SmtpConnection::cancel() {
  connectCancel_.set();
  client_.cancel();
}

void SmtpConnection::disconnect() {
  if (client_.isConnected()) client_.disconnect();
  stream_.close();
}

std::string SmtpConnection::errorText() const {
  if (connectFailed_) return popErrorText(connectError_, connectDescription_, {});
  return client_.errorText();
}

}  // namespace ql::transport
