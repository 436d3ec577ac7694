#pragma once
// The import driver's message table: German texts by number, in code page 1252.
#include <string>
#include <string_view>

namespace ql::mail {

enum DriverText : int {
  kTxtInternalError = 1,
  kTxtLibraryInit = 2,
  kTxtNoMessageObject = 3,
  kTxtParseFailed = 4,
  kTxtInterpretFailed = 5,
  kTxtFileNotFound = 6,
  kTxtFileSizeFailed = 7,
  kTxtHeaderFailed = 8,
  kTxtSaveMailFailed = 9,
  kTxtMailTextFailed = 10,
  kTxtNoticeType = 11,
  kTxtNoticeDescription = 12,
  kTxtNoticeTitle = 13,
  kTxtLabelDocument = 14,
  kTxtLabelSound = 15,
  kTxtLabelImage = 16,
  kTxtLabelText = 17,
  kTxtLabelVideo = 18,
  kTxtCannotShow = 19,
  kTxtType = 20,
  kTxtSavedAsAttachment = 21,
  kTxtSaveAsAttachmentFailed = 22,
  kTxtWrongPart = 23,
  kTxtSaveAttachmentFailed = 24,
  kTxtDecryptFailed = 25,
  kTxtEncryptedTextFile = 26,
  kTxtNoCodeWord = 27,
  kTxtNoticeHint = 29,
  kTxtBase64Failed = 30,
  kTxtSaveEmbeddedFailed = 31,
  kTxtOnlyEmbeddedMail = 32,
  kTxtSavedUnder = 33,
};

// Text of a number; 28 and every number above 33 give an empty text.
std::string driverText(int number);

// "%1" replaced by `p1`, in one pass.
std::string driverText(int number, std::string_view p1);

// A library failure: the message, CR LF, "(", the library's detail, ")".
std::string withDetail(std::string_view message, std::string_view detail);

}  // namespace ql::mail
