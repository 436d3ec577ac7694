#pragma once
// The network start string ("SocketStart=", "SocketStartCheck", "SocketStartSend") and the
// exchange with the client's dial-up module QLINET32.EXE. Starting the process and waiting for
// its answer message belong to the Windows side, behind DialupHost.
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/status.h"

namespace ql::transport {

// "kind:connection name:belongs:field 4:field 5"; missing fields are empty or 0.
struct NetworkStart {
  int kind = 0;                 // 1..4: dial-up type 1; 5: type 2 (dial-up networking); else none
  std::string connectionName;   // field 2
  int belongsToConnection = 0;  // field 3: non-zero puts the item into its connection's group
  int field4 = 0;
  int field5 = 0;

  // 1 or 2, or 0 when no network start is needed.
  int dialupType() const;
  // The connection name used for ordering: field 2 when field 3 is non-zero, else empty.
  std::string orderingName() const;
};

NetworkStart parseNetworkStart(std::string_view startString);

// A program and its argument text; the Windows side starts it without focus.
struct DialupCommand {
  std::string program;    // ProgDir & "QLINET32.EXE"
  std::string arguments;  // "QLINET32\QUILLO;" eleven fields each ended by ";" and "\EC"
  std::string commandLine() const { return program + " " + arguments; }
};

// Bring-up command. `silent` is the unattended run of the receive module: for type 2, field 5 is
// then sent as 1. `msgBoxTimeoutSeconds` is 0 for none.
DialupCommand dialupBringUpCommand(std::string_view progDir, std::int64_t answerWindow, const NetworkStart& start,
                                   bool silent, int msgBoxTimeoutSeconds);
DialupCommand dialupHangUpCommand(std::string_view progDir, int msgBoxTimeoutSeconds);

// ProgDir & "hangup.inf": while it exists, the network is to be hung up when the mail work is done.
std::string hangUpMarkerPath(std::string_view progDir);

// What the bring-up needs from the platform. While waitForDialupAnswer() runs, a cancel request
// of the module sends frame::kNetCancelled with "Quillo_Api" to the window carrying "quillo_wndprop_inet".
class DialupHost {
 public:
  virtual ~DialupHost() = default;
  // The module's own report that the network is being started (−23013, a status text, −22011).
  virtual void reportNetworkStart() = 0;
  // Starts the dial-up module without focus; false with the system's error text on failure.
  virtual bool startDialup(const DialupCommand& command, std::string& systemError) = 0;
  // Lets window messages through until the dial-up module answers, and returns its code. A
  // cancel request of the module sends frame::kNetCancelled to the dial-up module and returns it.
  virtual int waitForDialupAnswer() = 0;
};

// Done (or nothing to do), Failed with errorText, or Cancelled.
struct NetworkResult {
  frame::Status status = frame::Status::Done;
  std::string errorText;
};

struct BringUpRequest {
  std::string_view startString;        // the account's or queue entry's, may be empty
  std::string_view moduleStartString;  // the module's own, used when the first is empty
  std::string_view progDir;
  std::int64_t answerWindow = 0;
  bool silent = false;
  int msgBoxTimeoutSeconds = 0;
};

NetworkResult bringUpNetwork(const BringUpRequest& request, DialupHost& host);

// Hangs up when the marker file says so: starts the dial-up module with the hang-up command and
// awaits nothing. Returns whether it was started.
bool hangUpNetworkIfMarked(std::string_view progDir, int msgBoxTimeoutSeconds, DialupHost& host);

// The result for an answer code of the dial-up module.
NetworkResult networkResultForAnswer(int answerCode);

}  // namespace ql::transport
