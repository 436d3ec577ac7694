#include "receive/chk_texts.h"

namespace ql::receive {

const frame::MessageTable& chkTexts() {
  static const frame::MessageTable table{
      {kNoAccounts, "Keine Accounts angegeben."},
      {kReceiveTitle, "Quillo - Empfangen"},
      {kManagerCaption, "Quillo Mailbox-Manager"},
  };
  return table;
}

}  // namespace ql::receive
