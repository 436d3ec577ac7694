#pragma once
// The print module's German texts, by their numbers.
#include "frame/message_table.h"

namespace ql::print {

enum PrintText {
  kDocMail = 14,         // document name: "Mail" i "von" n
  kDocOf = 15,
  kStandardProfile = 16,
  kEditCaption = 17,
  kAskSaveFirst = 18,    // "Das Profil" [name] ...
  kAskSaveLast = 19,
  kProgDirFailed = 20,
  kPreviewCaption = 22,
  kNoMails = 23,
  kPreviewFailed = 24,
  kWrongVersion = 25,
  kDeleteFirst = 28,     // "Die Datei " path ...
  kDeleteLast = 29,
  kBrokenRun = 30,
  kTransferFailed = 31,
  kSaveFailed = 32,
  kReadFailed = 33,
  kPrintFailed = 34,
  kProgressTitle = 35,
  kCancelButton = 36,
  kProgressPrinter = 37,
  kProgressPage = 38,
  kDocCopy = 48,
  kPrinterSetupFailed = 49,
  kNoPrinter = 50,
  // page texts
  kNoSubject = 60,
  kNoName,
  kPageWord,
  kAttachmentsIntro,
  kOriginalName,
};

const frame::MessageTable& printTexts();
std::string printText(int number);

// Title of every message box of the module.
inline constexpr const char* kMessageTitle = "  Druck-Manager";
inline constexpr int kCriticalStyle = 16 + 65536;

}  // namespace ql::print
