/*
 * Builds the library's log messages and message-box texts as ANSI strings. fixedAnswer pairs each
 * fixed export with the result it returns and the line it logs. sendFailedMessage names its result
 * through resultName, so a failed send and a fixed answer write the same MAPI_E_ name for the same
 * code.
 */
#include "mapi/mapi_texts.h"

#include "mapi/mapi_codes.h"

namespace ql::mapi {

// Each enumerator has its own case. A value outside the enum, such as one cast from an integer,
// falls through to the failure answer below.
FixedAnswer fixedAnswer(FixedExport which) {
  switch (which) {
    case FixedExport::Logoff: return {kSuccess, "MAPILogoff"};
    case FixedExport::SendDocuments: return {kFailure, "MAPISendDocuments - MAPI_E_FAILURE"};
    case FixedExport::FindNext: return {kNoMessages, "MAPIFindNext - MAPI_E_NO_MESSAGES"};
    case FixedExport::ReadMail: return {kInvalidMessage, "MAPIReadMail - MAPI_E_INVALID_MESSAGE"};
    case FixedExport::SaveMail: return {kNotSupported, "MAPISaveMail - MAPI_E_NOT_SUPPORTED"};
    case FixedExport::DeleteMail: return {kInvalidMessage, "MAPIDeleteMail - MAPI_E_INVALID_MESSAGE"};
    case FixedExport::FreeBuffer: return {kSuccess, "MAPIFreeBuffer - SUCCESS_SUCCESS"};
    case FixedExport::Address: return {kNotSupported, "MAPIAddress - MAPI_E_NOT_SUPPORTED"};
    case FixedExport::Details: return {kNotSupported, "MAPIDetails - MAPI_E_NOT_SUPPORTED"};
  }
  return {kFailure, "?"};
}

std::string logonMessage(const std::string& profile) { return "MAPILogon " + profile; }
std::string resolvedMessage(const std::string& name) { return "MAPIResolveName resolved " + name; }

std::string sendMessage(const std::string& call, const std::string& mainProgram, const std::string& script) {
  return call + " executing " + mainProgram + " " + script;
}

std::string sendFailedMessage(const std::string& call, std::uint32_t result, const std::string& detail) {
  // The detail and its ": " are added only when the detail is not empty. For example,
  // ("MAPISendMail", kFailure, "") gives "MAPISendMail - MAPI_E_FAILURE".
  return call + " - " + resultName(result) + (detail.empty() ? "" : ": " + detail);
}

std::string initMessage() { return "DLL init \xDF" "6"; }
std::string pathMessage(const std::string& programFolder) { return "Using Quillo path: " + programFolder; }
std::string exeMessage(const std::string& mainProgram) { return "Using Quillo Exe:  " + mainProgram; }

std::string logLine(const std::string& dateAndTime, const std::string& message) {
  // CR LF ends every line; the tests' logMessages splits the log on exactly this pair.
  return dateAndTime + ": " + message + "\r\n";
}

const char* const kErrorTitle = "Quillo MAPI Fehler";
std::string notFoundText(const std::string& mainProgram) { return mainProgram + " konnte nicht gefunden werden!"; }
std::string notStartedText(const std::string& mainProgram) {
  return mainProgram + " konnte nicht ausgef\xFChrt werden!";
}

// Codes without a case of their own are logged as MAPI_E_FAILURE, the same text kFailure gets, so
// the log cannot tell them apart.
const char* resultName(std::uint32_t result) {
  switch (result) {
    case kSuccess: return "SUCCESS_SUCCESS";
    case kFailure: return "MAPI_E_FAILURE";
    case kInsufficientMemory: return "MAPI_E_INSUFFICIENT_MEMORY";
    case kAttachmentNotFound: return "MAPI_E_ATTACHMENT_NOT_FOUND";
    case kAttachmentOpenFailure: return "MAPI_E_ATTACHMENT_OPEN_FAILURE";
    case kAttachmentWriteFailure: return "MAPI_E_ATTACHMENT_WRITE_FAILURE";
    case kNoMessages: return "MAPI_E_NO_MESSAGES";
    case kInvalidMessage: return "MAPI_E_INVALID_MESSAGE";
    case kInvalidRecips: return "MAPI_E_INVALID_RECIPS";
    case kNotSupported: return "MAPI_E_NOT_SUPPORTED";
  }
  return "MAPI_E_FAILURE";
}

}  // namespace ql::mapi
