#pragma once
// Texts of the start-up that the module programs share.
#include "frame/message_table.h"

namespace ql::frame {

enum FrameText {
  kInternalError = 1,         // prefix of internal errors
  kShellFileMissing = 2,      // %1 = parameter file
  kInvalidParameters = 3,
  kChangeDirFailed = 6,       // %1 = directory
  kAlreadyRunning = 8,
  kQuilloNotFound = 9,
};

const MessageTable& frameTexts();

}  // namespace ql::frame
