#pragma once
// An SMTP connection as the send module uses it: connect, TLS as the options and the port say
// (TLS from the first byte on 465, STARTTLS on any other port), greeting and EHLO, then the
// SMTP engine. Without the secure option the server is greeted with EHLO as it is; with it, no
// command but STARTTLS and EHLO goes out before TLS stands, so that credentials never travel in
// the clear.
#include "transport/mail_connection_win.h"
#include "transport/smtp_client.h"

namespace ql::transport {

class SmtpConnection final : public MailConnection<SmtpClient> {
 public:
  explicit SmtpConnection(int timeoutSeconds);
  ~SmtpConnection() override = default;

  // The last connect failed at the greeting: the server refused our EHLO and HELO, or never answered.
  bool helloFailed() const { return helloFailed_; }

 private:
  bool hello();
  int portFor(int port, int options) const override { return effectiveSmtpPort(port, options); }
  bool greetAndSecure() override;

  bool helloFailed_ = false;
};

}  // namespace ql::transport
