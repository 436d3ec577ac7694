#include <winsock2.h>

#include "receive/receive_host_win.h"

#include "frame/codes.h"
#include "receive/chk_texts.h"
#include "transport/ras_connections_win.h"
#include "win/message_window_win.h"

namespace ql::receive {
namespace {

constexpr DWORD kProgressIntervalMs = 100;

}  // namespace

ReceiveHostWin::ReceiveHostWin(const ReceiveHostSetup& setup)
    : setup_(setup), dialup_(setup.messages.api, [this] { notifyText(frame::kNetworkStarting, {}); }) {}

bool ReceiveHostWin::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == setup_.messages.api) return dialup_.takeAnswer(frame::codeFromWParam(wParam));
  if (msg == setup_.messages.asyncPopConnect) {
    connectNoticed_ = true;
    connectNotice_ = lParam;
    return true;
  }
  return false;
}

void ReceiveHostWin::cancel() {
  cancelled_ = true;
  if (dialup_.running()) dialup_.requestCancel();
  else if (connection_) connection_->cancel();
}

void ReceiveHostWin::notify(int code, std::int64_t value) {
  // A progress bar cannot show more than a few steps a second, and every message to the main
  // program costs more than reading a chunk: progress in between is left out, its end never.
  if (code == frame::kProgress) {
    const DWORD now = GetTickCount();
    if (value != 0 && value != 100 && now - lastProgressMs_ < kProgressIntervalMs) return;
    lastProgressMs_ = now;
  }
  setup_.link->number(code, static_cast<LPARAM>(value));
}

void ReceiveHostWin::notifyText(int code, const std::string& text) { setup_.link->text(code, text); }

void ReceiveHostWin::notifyChecker(int code, std::int64_t value) {
  frame::notifyNumber(setup_.checker, setup_.messages.check, code, static_cast<LPARAM>(value));
}

void ReceiveHostWin::notifyCheckerText(int code, const std::string& text) {
  frame::notifyText(setup_.checker, setup_.messages.check, code, text);
}

int ReceiveHostWin::message(const std::string& text, int style) {
  if (cancelled_) return frame::automaticAnswer(style);  // a cancelled run shows nothing more
  return setup_.messenger->show(text, style);
}

std::string ReceiveHostWin::askPassword(const std::string& account) {
  return setup_.messenger->askPassword(setup_.window, chkTexts().text(kPasswordTitle),
                                       chkTexts().text(kPasswordLabel, account), !IsWindowVisible(setup_.window));
}

bool ReceiveHostWin::letMessagesThrough() {
  if (!win::dispatchPending()) cancelled_ = true;
  return cancelled_;
}

std::string ReceiveHostWin::activeDialupConnection() {
  transport::RasConnectionLister lister;
  return transport::activeDialupConnection(lister);
}

transport::NetworkResult ReceiveHostWin::bringUpNetwork(const std::string& startString) {
  transport::BringUpRequest r;
  r.startString = startString;
  r.progDir = setup_.progDir;
  r.answerWindow = reinterpret_cast<std::int64_t>(setup_.window);
  r.silent = setup_.silent;
  r.msgBoxTimeoutSeconds = setup_.messenger->timeoutMs / 1000;
  return transport::bringUpNetwork(r, dialup_);
}

ConnectResult ReceiveHostWin::connect(const transport::Account& account, int options) {
  connection_ = std::make_unique<transport::PopConnection>(account.popTimeout);
  connectNoticed_ = false;
  ConnectResult r;
  if (!connection_->connectAsync(account.popServer, account.popPort, options, setup_.window,
                                 setup_.messages.asyncPopConnect)) {
    r.status = cancelled_ ? 2 : 0;
    r.errorNumber = connection_->lastError();
    r.errorText = connection_->errorText();
    return r;
  }
  // The completion notice, within the account's time-out.
  const DWORD limitMs = static_cast<DWORD>(transport::effectivePopTimeout(account.popTimeout)) * 1000;
  if (win::pumpFor([&] { return connectNoticed_ || cancelled_; }, limitMs) == win::PumpEnd::Quit)
    cancelled_ = true;  // the module is closing
  if (cancelled_) {
    closeConnection();
    r.status = 2;
    return r;
  }
  const int event = WSAGETSELECTEVENT(connectNotice_);
  if (!connectNoticed_ || event != FD_CONNECT || WSAGETSELECTERROR(connectNotice_) != 0) {
    r.errorText = chkTexts().text(connectNoticed_ && event == FD_CLOSE ? kServerClosed : kServerNotResponding);
    closeConnection();
    return r;
  }
  if (!connection_->finishAsyncConnect()) {
    r.status = cancelled_ ? 2 : 0;
    r.errorNumber = connection_->lastError();
    r.errorText = connection_->errorText();
    closeConnection();
    return r;
  }
  r.status = 1;
  return r;
}

void ReceiveHostWin::closeConnection() {
  if (connection_) connection_->disconnect();
}

}  // namespace ql::receive
