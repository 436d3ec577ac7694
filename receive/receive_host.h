#pragma once
// What the receive run needs from the module around it: the link to the main program and the
// tray checker, message boxes, the password prompt, the message pump with its cancel, the
// network start and the POP3 connection. qlchk32 gives the Windows forms; tests give their own.
#include <cstdint>
#include <string>

#include "transport/account_file.h"
#include "transport/network_start.h"
#include "transport/pop_client.h"

namespace ql::receive {

struct ConnectResult {
  int status = 0;         // 1 connected and greeted, 0 failed, 2 cancelled
  int errorNumber = 0;    // failed: the POP3 error (26781..26784: the secure channel), 0 for none
  std::string errorText;  // failed: the POP3 error text, or what became of the connect
};

class ReceiveHost {
 public:
  virtual ~ReceiveHost() = default;

  // "Quillo_Check" notifications to the main program: a number or an ANSI text.
  virtual void notify(int code, std::int64_t value) = 0;
  virtual void notifyText(int code, const std::string& text) = 0;
  // The same to the tray checker, when one is there.
  virtual bool hasChecker() const = 0;
  virtual void notifyChecker(int code, std::int64_t value) = 0;
  virtual void notifyCheckerText(int code, const std::string& text) = 0;

  // The module's message box (in an unattended run: the log line and the automatic answer).
  virtual int message(const std::string& text, int style) = 0;
  // The password prompt for the account; empty when cancelled.
  virtual std::string askPassword(const std::string& account) = 0;

  // Lets pending window messages through; true when the run is to stop.
  virtual bool letMessagesThrough() = 0;
  virtual bool cancelled() const = 0;

  virtual std::string activeDialupConnection() = 0;
  virtual transport::NetworkResult bringUpNetwork(const std::string& startString) = 0;

  // Connects to the account's server with the connect options and reads the greeting.
  virtual ConnectResult connect(const transport::Account& account, int options) = 0;
  // The POP3 engine of the connection made by connect().
  virtual transport::PopClient& pop() = 0;
  // The connection's error text, as the user sees it.
  virtual std::string popErrorText() const = 0;
  // QUIT when the connection is in step (the server then commits the deletions), then close.
  virtual void closeConnection() = 0;
};

}  // namespace ql::receive
