#pragma once
#include "frame/message_table.h"

namespace ql::receive::mailbox {

enum MailboxText {
  kTxtIniReadFailed = 1,
  kTxtIniSaveFailed,
  kTxtStartAgainAsk,
  kTxtNoMailsQuitAsk,     // %1 account
  kTxtNoMailsNextAsk,     // %1 account, %2 next account
  kTxtNoMails,            // %1 account
  kTxtDeleteAsk,
  kTxtUndoneByCancel,
  kTxtAlreadySending,
  kTxtAlreadyDeleted,
  kTxtHeaderFailed,
  kTxtMailReadFailed,
  kTxtMailEmpty,
  kTxtNotConnected,
  kTxtMails,
  kTxtDisconnecting,      // %1 account
  kTxtNetworkStarting,
  kTxtConnecting,         // %1 account
  kTxtDeleting,           // %1 mail
  kTxtLoadingHeader,      // %1 mail
  kTxtLoadingLines,       // %1 count, %2 mail
  kTxtLoading,            // %1 label
  kTxtLinesTitle,
  kTxtLinesLabel,
  kTxtLines,
  kTxtHeader,
  kTxtFirstLines,
  kTxtHeaderFailedListing,  // %1 label
  kTxtNoAccounts,
  kTxtSaveTitle,
  kTxtCannotOverwrite,
};

const frame::MessageTable& mailboxTexts();
std::string mbText(MailboxText n, std::string_view p1 = {}, std::string_view p2 = {});

// Column headers, state texts, menu captions and tool tips.
const char* columnHeader(int column);    // ANSI
const char* stateText(int state);        // ANSI
const char* toolTip(int button);         // ANSI

}  // namespace ql::receive::mailbox
