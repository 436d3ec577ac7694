#include "transport/pop_connection_win.h"

#include "transport/pop_errors.h"

namespace ql::transport {

PopConnection::PopConnection(int timeoutSeconds)
    : MailConnection(effectivePopTimeout(timeoutSeconds), kPopErrSecureHandshake - 1,
                     {kPopErrCancelled, kPopErrTimeout, kPopErrConnectionClosed, kPopErrNetwork, &popErrorDescription}) {}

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
    if (!client_.startTls()) return failWith(kPopErrSecureChannel);
    connecting_ = true;
    auto r = stream_.startTls(host_, connectCancel_);
    connecting_ = false;
    if (r.status != StreamStatus::Ok) return fail(r);
  }
  return true;
}

}  // namespace ql::transport
