#include "transport/smtp_connection_win.h"

#include "transport/smtp_errors.h"

namespace ql::transport {

SmtpConnection::SmtpConnection(int timeoutSeconds)
    : MailConnection(effectiveSmtpTimeout(timeoutSeconds), kSmtpErrSecureHandshake - 1,
                     {kSmtpErrCancelled, kSmtpErrTimeout, kSmtpErrConnectionClosed, kSmtpErrNetwork, &smtpErrorDescription}) {}

// Our fully qualified name when the computer has one, else the address the server sees us by.
bool SmtpConnection::hello() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameExA(ComputerNameDnsFullyQualified, name, &size)) name[0] = '\0';
  if (client_.hello(true, smtpHelloDomain(name, stream_.socket().localAddress()))) return true;
  helloFailed_ = true;
  return false;
}

bool SmtpConnection::greetAndSecure() {
  helloFailed_ = false;
  if (smtpImplicitTls(port_, options_)) {
    if (auto r = stream_.startTls(host_, connectCancel_); r.status != StreamStatus::Ok) return fail(r);
  }
  connecting_ = false;
  if (!client_.open() || !hello()) {
    stream_.close();
    return false;
  }
  if (smtpStartTls(port_, options_)) {
    // A server that does not offer STARTTLS is refused rather than used in the clear.
    unsigned extensions = 0;
    if (!client_.extendedOptions(extensions) || !(extensions & kSmtpExtStartTls) || !client_.startTls())
      return failWith(kSmtpErrSecureChannel);
    if (auto r = stream_.startTls(host_, connectCancel_); r.status != StreamStatus::Ok) return fail(r);
    if (!hello()) {
      stream_.close();
      return false;
    }
  }
  return true;
}

}  // namespace ql::transport
