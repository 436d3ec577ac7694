#pragma once
// What the send run needs from the module around it, beyond what every run needs: the caption,
// the date for the statistics, the network start, the POP3 login before sending and the SMTP
// connection. qlsnd32 gives the Windows forms; tests give their own.
#include <cstdint>
#include <string>

#include "frame/run_host.h"
#include "transport/network_access.h"
#include "transport/pop_client.h"
#include "transport/smtp_client.h"

namespace ql::send {

class SendHost : public frame::RunHost {
 public:
  virtual void setCaption(const std::string& caption) = 0;
  // Today as yyyymmdd, for the network statistics.
  virtual std::int32_t today() const = 0;

  virtual transport::NetworkAccess& network() = 0;

  // POP3 login before sending: connect and greet.
  virtual transport::ConnectResult popConnect(const transport::Endpoint& endpoint) = 0;
  virtual transport::PopClient& pop() = 0;
  virtual std::string popErrorText() const = 0;
  virtual void popClose() = 0;

  // SMTP: connect, TLS as options and port say, greeting and EHLO.
  virtual transport::ConnectResult smtpConnect(const transport::Endpoint& endpoint) = 0;
  virtual transport::SmtpClient& smtp() = 0;
  virtual std::string smtpErrorText() const = 0;
  // QUIT when the connection is in step, then close.
  virtual void smtpClose() = 0;
};

}  // namespace ql::send
