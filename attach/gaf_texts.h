#pragma once
// The attachment picker's German texts.
#include "frame/message_table.h"

namespace ql::attach {

enum GafText {
  kOk = 2,
  kCancel = 3,
  kCaption = 6,
  kAdd = 7,
  kViewFile = 8,
  kViewAttachment = 9,
  kRemark = 10,
  kRemove = 11,
  kLimitReached = 13,
  kListLabel = 14,
  kColBytes = 15,
  kColRemark = 16,
  kChangeDirFailed = 17,
  kPatternLabel = 18,
  kUpTip = 19,
  kViewTip = 20,
  kLargeIcons = 21,
  kSmallIcons,
  kListStyle,
  kDetails,
  kPack,                // the check box of packing
  kExchangeUnreadable,  // followed by CR LF and the path
  kColFile,
  kColName,
  kColSize,
  kColModified,
};

const frame::MessageTable& gafTexts();
std::string gafText(GafText n);

}  // namespace ql::attach
