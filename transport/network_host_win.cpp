#include <winsock2.h>

#include "transport/network_host_win.h"

#include "frame/codes.h"
#include "transport/connection_order.h"
#include "transport/ras_connections_win.h"
#include "win/message_window_win.h"

namespace ql::transport {

NetworkHostWin::NetworkHostWin(const NetworkHostSetup& setup)
    : setup_(setup), dialup_(setup.apiMessage, setup.reportNetworkStart) {}

bool NetworkHostWin::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == setup_.apiMessage) return dialup_.takeAnswer(frame::codeFromWParam(wParam));
  if (msg == setup_.connectMessage) {
    noticed_ = true;
    notice_ = lParam;
    return true;
  }
  return false;
}

bool NetworkHostWin::cancel() {
  if (!dialup_.running()) return false;
  dialup_.requestCancel();
  return true;
}

std::string NetworkHostWin::activeDialupConnection() {
  RasConnectionLister lister;
  return transport::activeDialupConnection(lister);
}

NetworkResult NetworkHostWin::bringUpNetwork(const std::string& startString) {
  BringUpRequest r;
  r.startString = startString;
  r.progDir = setup_.progDir;
  r.answerWindow = reinterpret_cast<std::int64_t>(setup_.window);
  r.silent = setup_.silent;
  r.msgBoxTimeoutSeconds = setup_.msgBoxTimeoutSeconds;
  return transport::bringUpNetwork(r, dialup_);
}

NetworkHostWin::Notice NetworkHostWin::awaitNotice(int timeoutSeconds) {
  const DWORD limitMs = static_cast<DWORD>(timeoutSeconds) * 1000;
  bool& cancelled = *setup_.cancelled;
  if (win::pumpFor([&] { return noticed_ || cancelled; }, limitMs) == win::PumpEnd::Quit)
    cancelled = true;  // the module is closing
  if (cancelled) return Notice::Cancelled;
  if (!noticed_) return Notice::None;
  noticeError_ = WSAGETSELECTERROR(notice_);
  if (WSAGETSELECTEVENT(notice_) == FD_CLOSE) return Notice::Closed;
  if (WSAGETSELECTEVENT(notice_) != FD_CONNECT || noticeError_ != 0) return Notice::Failed;
  return Notice::Connected;
}

}  // namespace ql::transport
