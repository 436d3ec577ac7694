#pragma once
#include "frame/message_table.h"

namespace ql::send {

enum SndText {
  kNoAccountGiven = 1,        // followed by ", " and the path
  kHeaderSaveFailed = 2,
  kSendTitle,
  kAccountDataFailed,
  kListFailed,
  kNoMails,
  kSendFailed,
  kNetworkFailedAsk,
  kUnlockFailed,
  kSendAnyway,
  kServerContactFailed,       // %1 the SMTP server
  kSecureConnectionFailed,
  kPopPasswordLabel,          // %1 the account
  kPopLoginFailed,            // %1 the POP3 server
  kServerClosed,
  kSocketError,               // followed by the error number
  kServerNotResponding,
  kHelloFailed,
  kEsmtpOptionsFailed,
  kAuthFailed,
  kAuthUnsupported,
  kSmtpPasswordLabel,         // %1 the account
  kDsnUnsupported,
  kDsnOptionsFailed,
  kAddressFailed,             // followed by a blank and the address
  kSendAgainAsk,
  kNoMoreAddresses,
  kRemainingListFailed,
  kMailTransferFailed,
  kPasswordTitle,
  kStartFailed,
  kSmtpInitFailed,
};

const frame::MessageTable& sndTexts();

}  // namespace ql::send
