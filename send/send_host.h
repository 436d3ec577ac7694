#pragma once
// What the send run needs from the module around it: the link to the main program, message
// boxes, the password prompts, the message pump with its cancel, the network start, the POP3
// login before sending and the SMTP connection. qlsnd32 gives the Windows forms; tests their own.
#include <cstdint>
#include <string>

#include "transport/account_file.h"
#include "transport/network_start.h"
#include "transport/pop_client.h"
#include "transport/smtp_client.h"

namespace ql::send {

struct ConnectResult {
  int status = 0;         // 1 connected (greeted, EHLO done), 0 failed, 2 cancelled
  int errorNumber = 0;    // failed: the library's error number
  std::string errorText;  // failed: the error text as the user sees it
};

class SendHost {
 public:
  virtual ~SendHost() = default;

  // "Quillo_Send" notifications to the main program: a number or an ANSI text.
  virtual void notify(int code, std::int64_t value) = 0;
  virtual void notifyText(int code, const std::string& text) = 0;
  virtual void setCaption(const std::string& caption) = 0;

  // The module's message box (in an unattended run: the log line and the automatic answer).
  virtual int message(const std::string& text, int style) = 0;
  // A password prompt labelled `label`; empty when cancelled.
  virtual std::string askPassword(const std::string& label) = 0;

  // Lets pending window messages through; true when the run is to stop.
  virtual bool letMessagesThrough() = 0;
  virtual bool cancelled() const = 0;

  virtual std::string activeDialupConnection() = 0;
  virtual transport::NetworkResult bringUpNetwork(const std::string& startString) = 0;
  // Today as yyyymmdd, for the network statistics.
  virtual std::int32_t today() const = 0;

  // POP3 login before sending: connect (TLS as the account's "SecurePop" says) and greet.
  virtual ConnectResult popConnect(const transport::Account& account) = 0;
  virtual transport::PopClient& pop() = 0;
  virtual std::string popErrorText() const = 0;
  virtual void popClose() = 0;

  // SMTP: connect, TLS as options and port say, greeting and EHLO.
  virtual ConnectResult smtpConnect(const transport::Account& account, int options) = 0;
  virtual transport::SmtpClient& smtp() = 0;
  virtual std::string smtpErrorText() const = 0;
  // QUIT when the connection is in step, then close.
  virtual void smtpClose() = 0;
};

}  // namespace ql::send
