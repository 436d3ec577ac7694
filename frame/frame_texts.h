#pragma once
// Texts of the start-up that the module programs share.
#include "frame/message_table.h"

namespace ql::frame {

enum FrameText {
  kInternalError = 1,         // prefix of internal errors
  kShellFileMissing = 2,      // %1 = parameter file
  kInvalidParameters = 3,
  kStartFailed = 4,           // receive module
  kStartFailedSend = 5,       // send module (with full stop)
  kChangeDirFailed = 6,       // %1 = directory
  kAlreadyReceiving = 7,
  kAlreadyRunning = 8,
  kQuilloNotFound = 9,
  kPopInitFailed = 10,
  kSmtpInitFailed = 11,
};

const MessageTable& frameTexts();

}  // namespace ql::frame
