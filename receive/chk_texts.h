#pragma once
#include "frame/message_table.h"

namespace ql::receive {

enum ChkText {
  kNoAccounts = 1,
  kReceiveTitle = 2,
  kManagerCaption = 3,
};

const frame::MessageTable& chkTexts();

}  // namespace ql::receive
