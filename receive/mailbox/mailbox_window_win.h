#pragma once
// The mailbox manager window of qlchk32 ("Modus=1" and the plug-in start).
#include "receive/chk_context_win.h"

namespace ql::receive::mailbox {

int runMailboxWindow(ChkContext& context);

}  // namespace ql::receive::mailbox
