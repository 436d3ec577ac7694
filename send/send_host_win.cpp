/*
 * Implements the Windows side of the send host. It holds the network starter and, at most one at a
 * time, a POP3 connection and an SMTP connection. Each connect call creates a fresh connection
 * that replaces the previous one. The connect methods turn that connection's outcome into a
 * ConnectResult and choose Cancelled over Failed when the cancel flag was set. Cancel and abort
 * reach whichever connections exist.
 */
#include "send/send_host_win.h"

#include "send/snd_texts.h"
#include "transport/net_stat.h"

namespace ql::send {
SendHostWin::SendHostWin(const SendHostSetup& setup)
    : RunHostWin(setup.run), network_(setup.network, cancelled_) {}

void SendHostWin::cancel() {
  // Set before the connections are cancelled, so a connect that fails because of this cancel
  // reports Cancelled rather than Failed.
  cancelled_ = true;
  network_.cancel();
  if (pop_) pop_->cancel();
  if (smtp_) smtp_->cancel();
}

// Unlike cancel, this leaves the cancel flag untouched and disconnects. The SMTP connection is
// cancelled before it is disconnected.
void SendHostWin::abortAll() {
  network_.abort();
  if (smtp_) {
    smtp_->cancel();
    smtp_->disconnect();
  }
  if (pop_) pop_->disconnect();
}

std::int32_t SendHostWin::today() const {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return transport::netStatDate(t.wYear, t.wMonth, t.wDay);
}

transport::ConnectResult SendHostWin::popConnect(const transport::Endpoint& endpoint) {
  // Replaces any earlier POP3 connection, so pop() and popErrorText() refer to this one from now
  // on.
  pop_ = std::make_unique<transport::PopConnection>(endpoint.timeoutSeconds);
  transport::ConnectResult r;
  if (pop_->connect(endpoint.host, endpoint.port, endpoint.options)) {
    r.status = frame::Status::Done;
    return r;
  }
  r.status = cancelled_ ? frame::Status::Cancelled : frame::Status::Failed;
  r.errorNumber = pop_->lastError();
  r.errorText = pop_->errorText();
  return r;
}

void SendHostWin::popClose() {
  if (pop_) pop_->disconnect();
}

transport::ConnectResult SendHostWin::smtpConnect(const transport::Endpoint& endpoint) {
  smtp_ = std::make_unique<transport::SmtpConnection>(endpoint.timeoutSeconds);
  transport::ConnectResult r =
      network_.connect(*smtp_, endpoint, transport::effectiveSmtpTimeout(endpoint.timeoutSeconds),
                       {sndTexts().text(kServerClosed), sndTexts().text(kServerNotResponding), sndTexts().text(kSocketError)});
  // The server's answer to our greeting, then what it means.
  if (r.status == frame::Status::Failed && smtp_->helloFailed()) r.errorText += "\r\n" + sndTexts().text(kHelloFailed);
  return r;
}

void SendHostWin::smtpClose() {
  if (smtp_) smtp_->disconnect();
}

}  // namespace ql::send
