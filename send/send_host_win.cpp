#include <winsock2.h>

#include "send/send_host_win.h"

#include "frame/codes.h"
#include "send/snd_texts.h"
#include "transport/net_stat.h"
#include "transport/ras_connections_win.h"
#include "win/message_window_win.h"

namespace ql::send {
namespace {

constexpr DWORD kProgressIntervalMs = 100;

}  // namespace

// The run itself reports the network start (-22011) before every bring-up.
SendHostWin::SendHostWin(const SendHostSetup& setup) : setup_(setup), dialup_(setup.messages.api, [] {}) {}

bool SendHostWin::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == setup_.messages.api) return dialup_.takeAnswer(frame::codeFromWParam(wParam));
  if (msg == setup_.messages.asyncSmtpConnect) {
    connectNoticed_ = true;
    connectNotice_ = lParam;
    return true;
  }
  return false;
}

void SendHostWin::cancel() {
  cancelled_ = true;
  if (dialup_.running()) dialup_.requestCancel();
  if (pop_) pop_->cancel();
  if (smtp_) smtp_->cancel();
}

void SendHostWin::abortAll() {
  if (dialup_.running()) dialup_.requestCancel();
  if (smtp_) {
    smtp_->cancel();
    smtp_->disconnect();
  }
  if (pop_) pop_->disconnect();
}

void SendHostWin::notify(int code, std::int64_t value) {
  // The progress bar shows a few steps a second; every message to the main program costs more
  // than a chunk. Progress in between is left out, its start and end never.
  if (code == frame::kSendProgress) {
    const DWORD now = GetTickCount();
    if (value != 0 && value != 100 && now - lastProgressMs_ < kProgressIntervalMs) return;
    lastProgressMs_ = now;
  }
  setup_.link->number(code, static_cast<LPARAM>(value));
}

void SendHostWin::notifyText(int code, const std::string& text) { setup_.link->text(code, text); }

void SendHostWin::setCaption(const std::string& caption) { SetWindowTextA(setup_.window, caption.c_str()); }

int SendHostWin::message(const std::string& text, int style) {
  if (cancelled_) return frame::automaticAnswer(style);  // a cancelled run shows nothing more
  return setup_.messenger->show(text, style);
}

std::string SendHostWin::askPassword(const std::string& label) {
  return setup_.messenger->askPassword(setup_.window, sndTexts().text(kPasswordTitle), label, true);
}

bool SendHostWin::letMessagesThrough() {
  if (!win::dispatchPending()) cancelled_ = true;
  return cancelled_;
}

std::string SendHostWin::activeDialupConnection() {
  transport::RasConnectionLister lister;
  return transport::activeDialupConnection(lister);
}

transport::NetworkResult SendHostWin::bringUpNetwork(const std::string& startString) {
  transport::BringUpRequest r;
  r.startString = startString;
  r.progDir = setup_.progDir;
  r.answerWindow = reinterpret_cast<std::int64_t>(setup_.window);
  r.msgBoxTimeoutSeconds = setup_.messenger->timeoutMs / 1000;
  return transport::bringUpNetwork(r, dialup_);
}

std::int32_t SendHostWin::today() const {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return transport::netStatDate(t.wYear, t.wMonth, t.wDay);
}

ConnectResult SendHostWin::popConnect(const transport::Account& account) {
  pop_ = std::make_unique<transport::PopConnection>(account.popTimeout);
  ConnectResult r;
  if (!pop_->connect(account.popServer, account.popPort, transport::popConnectOptions(account.securePop))) {
    r.status = cancelled_ ? 2 : 0;
    r.errorNumber = pop_->lastError();
    r.errorText = pop_->errorText();
    return r;
  }
  r.status = 1;
  return r;
}

void SendHostWin::popClose() {
  if (pop_) pop_->disconnect();
}

ConnectResult SendHostWin::smtpConnect(const transport::Account& account, int options) {
  smtp_ = std::make_unique<transport::SmtpConnection>(account.smtpTimeout);
  connectNoticed_ = false;
  ConnectResult r;
  auto failed = [&](std::string text) {
    r.status = cancelled_ ? 2 : 0;
    r.errorNumber = smtp_->lastError();
    r.errorText = std::move(text);
    smtp_->disconnect();
    return r;
  };
  if (!smtp_->connectAsync(account.smtpServer, account.smtpPort, options, setup_.window,
                           setup_.messages.asyncSmtpConnect))
    return failed(smtp_->errorText());
  // The completion notice, within the account's time-out; messages (and so a cancel) go on.
  const DWORD limitMs = static_cast<DWORD>(transport::effectiveSmtpTimeout(account.smtpTimeout)) * 1000;
  if (win::pumpFor([&] { return connectNoticed_ || cancelled_; }, limitMs) == win::PumpEnd::Quit)
    cancelled_ = true;  // the module is closing
  if (cancelled_) return failed({});
  if (!connectNoticed_) return failed(sndTexts().text(kServerNotResponding));
  if (WSAGETSELECTEVENT(connectNotice_) == FD_CLOSE) return failed(sndTexts().text(kServerClosed));
  if (const int error = WSAGETSELECTERROR(connectNotice_); error != 0) {
    smtp_->connectFailed(error);
    return failed(sndTexts().text(kSocketError) + std::to_string(error) + "\r\n" + smtp_->errorText());
  }
  if (!smtp_->finishAsyncConnect()) return failed(smtp_->errorText());
  r.status = 1;
  return r;
}

void SendHostWin::smtpClose() {
  if (smtp_) smtp_->disconnect();
}

}  // namespace ql::send
