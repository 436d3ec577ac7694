#pragma once
// How a module window reaches a mail server on Windows: the dial-up module for the network
// start, the system's dial-up connections, and the asynchronous connect whose notice comes to
// the module's window while its messages (and so a cancel) keep flowing.
#include <windows.h>

#include <functional>
#include <string>

#include "transport/dialup_host_win.h"
#include "transport/mail_connection_win.h"
#include "transport/network_access.h"

namespace ql::transport {

struct NetworkHostSetup {
  HWND window = nullptr;        // the module window: dial-up answers and connect notices come here
  UINT apiMessage = 0;          // "Quillo_Api"
  UINT connectMessage = 0;      // "Quillo_AsyncPopConnect" or "Quillo_AsyncSmtpConnect"
  std::string progDir;
  bool silent = false;          // unattended run: field 5 of a dial-up start of type 2
  int msgBoxTimeoutSeconds = 0;
  std::function<void()> reportNetworkStart;  // the module's own report, if it has one
};

// The texts a module shows when the connect notice brings bad news.
struct ConnectTexts {
  std::string serverClosed;    // the server closed the connection
  std::string notResponding;   // no notice within the time-out
  std::string socketError;     // prefix of "<prefix><number>\r\n<error text>"; empty: notResponding
};

class NetworkHostWin : public NetworkAccess {
 public:
  // `cancelled` is the run's cancel flag: watched while waiting, set when the module closes.
  NetworkHostWin(const NetworkHostSetup& setup, bool& cancelled);

  // For the module window's procedure: dial-up answers and the connect notice. True when taken.
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // The module's cancel (after it set the run's cancel flag): passed on to a running dial-up
  // module. True when one was running.
  bool cancel();
  // Closing: the dial-up module is told to stop, whatever it was doing.
  void abort() { if (dialup_.running()) dialup_.requestCancel(); }

  std::string activeDialupConnection() override;
  NetworkResult bringUpNetwork(const std::string& startString) override;

  // Connects asynchronously and waits for the notice within the endpoint's time-out, then greets
  // and secures. Failed or cancelled connections are closed again.
  template <class Client>
  ConnectResult connect(MailConnection<Client>& connection, const Endpoint& endpoint, int effectiveTimeoutSeconds,
                        const ConnectTexts& texts) {
    ConnectResult r;
    auto failed = [&](std::string text) {
      r.status = cancelled_ ? frame::Status::Cancelled : frame::Status::Failed;
      r.errorNumber = connection.lastError();
      r.errorText = std::move(text);
      connection.disconnect();
      return r;
    };
    noticed_ = false;
    if (!connection.connectAsync(endpoint.host, endpoint.port, endpoint.options, setup_.window, setup_.connectMessage))
      return failed(connection.errorText());
    switch (awaitNotice(effectiveTimeoutSeconds)) {
      case Notice::Cancelled: return failed({});
      case Notice::None: return failed(texts.notResponding);
      case Notice::Closed: return failed(texts.serverClosed);
      case Notice::Failed:
        if (texts.socketError.empty()) return failed(texts.notResponding);
        connection.connectFailed(noticeError_);
        return failed(texts.socketError + std::to_string(noticeError_) + "\r\n" + connection.errorText());
      case Notice::Connected: break;
    }
    if (!connection.finishAsyncConnect()) return failed(connection.errorText());
    r.status = frame::Status::Done;
    return r;
  }

 private:
  enum class Notice { None, Connected, Closed, Failed, Cancelled };
  Notice awaitNotice(int timeoutSeconds);

  NetworkHostSetup setup_;
  bool& cancelled_;
  DialupHostWin dialup_;
  bool noticed_ = false;
  LPARAM notice_ = 0;
  int noticeError_ = 0;
};

}  // namespace ql::transport
