#pragma once
#include "frame/message_table.h"

namespace ql::send {

enum SndText {
  kNoAccountGiven = 1,        // followed by ", " and the path
  kHeaderSaveFailed = 2,
};

const frame::MessageTable& sndTexts();

}  // namespace ql::send
