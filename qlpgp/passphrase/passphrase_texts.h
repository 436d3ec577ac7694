#pragma once
// The plug-in's texts that the passphrase dialog shows, numbered as in the plug-in's table.
#include "frame/message_table.h"

namespace ql::qlpgp {

enum PassphraseText {
  kOkButton = 1,
  kCancelButton = 2,
  kPassphraseCaption = 3,
  kMaskBox = 7,
  kCacheBox = 8,
  kAntiSnifferBox = 9,
};

// ANSI texts.
const frame::MessageTable& passphraseTexts();

}  // namespace ql::qlpgp
