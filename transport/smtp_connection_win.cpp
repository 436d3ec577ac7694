#include "transport/smtp_connection_win.h"

#include "transport/smtp_errors.h"

namespace ql::transport {

SmtpConnection::SmtpConnection(int timeoutSeconds)
    : MailConnection(effectiveSmtpTimeout(timeoutSeconds), kSmtpErrSecureHandshake - 1,
                     {kSmtpErrCancelled, kSmtpErrTimeout, kSmtpErrConnectionClosed, kSmtpErrNetwork, &smtpErrorDescription}) {}

bool SmtpConnection::greetAndSecure() {
  if (smtpImplicitTls(port_, options_)) {
    if (auto r = stream_.startTls(host_, connectCancel_); r.status != StreamStatus::Ok) return fail(r);
  }
  connecting_ = false;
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

}  // namespace ql::transport
