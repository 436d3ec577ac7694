/*
 * Numbers the message texts of qlchk32 for lookup through chkTexts(). The comment on an entry
 * names what its %1 and %2 stand for.
 */
#pragma once
#include "frame/message_table.h"

namespace ql::receive {

// The values run from 1 to 31 without gaps. Each one is a key of the table in chkTexts(), so a new
// text needs both a number here and an entry there.
enum ChkText {
  kNoAccounts = 1,
  kReceiveTitle = 2,
  kManagerCaption = 3,
  kAccountReadError = 4,     // %1 = account
  kAccountIncomplete = 5,    // %1 = account
  kNetworkFailedAsk = 6,
  kConnectFailed = 7,        // %1 = account
  kMailArrayFailed = 8,
  kInboxFull = 9,
  kIdentifyFailedAsk = 10,   // %1 = account, %2 = error
  kInboxTooManyAsk = 11,     // %1 = marked, %2 = room
  kNewMailsAsk = 12,         // %1 = count, %2 = account
  kMailSizeAsk = 13,         // %1 = number, %2 = kilobytes
  kLoadAnyway = 14,
  kSaveMailFailed = 15,      // %1 = number
  kInterpretMailFailed = 16, // %1 = number
  kDeleteMailFailed = 17,    // %1 = number
  kWrongBufferLength = 18,
  kMailLoadedAgain = 19,
  kSecureConnectionFailed = 20,
  kServerClosed = 21,
  kServerNotResponding = 22,
  kLoginFailed = 23,         // %1 = server
  kCountFailed = 24,
  kPasswordTitle = 25,
  kPasswordLabel = 26,       // %1 = account
  kFrom = 27,
  kSubject = 28,
  kStartFailed = 29,
  kAlreadyReceiving = 30,
  kPopInitFailed = 31,
};

const frame::MessageTable& chkTexts();

}  // namespace ql::receive
