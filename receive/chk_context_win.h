#pragma once
// What the start of qlchk32 hands to its window.
#include <string>

#include "frame/link_win.h"
#include "frame/messenger_win.h"
#include "receive/chk_start_contract.h"

namespace ql::receive {

struct ChkContext {
  ChkParams params;
  frame::RegisteredMessages messages;
  frame::Messenger messenger{frame::LogDialect::Receive};
  std::string accountsDir, attachDir;
  bool keepTempFiles = false;  // "check-debug.txt" in ProgDir
  std::string scramblerKey;    // of the account files: "ScramblerKey" in user.ini
};

// Both windows of qlchk32 end the program when they go; returns the exit code.
int runReceiveWindow(ChkContext& context);
int runMailboxManagerWindow(ChkContext& context);

}  // namespace ql::receive
