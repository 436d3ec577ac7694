#pragma once
// Result codes and flags of the published Simple MAPI interface, for the portable code (the
// Windows side has them from <mapi.h>; the values are the interface's and never change).
#include <cstdint>

namespace ql::mapi {

enum Result : std::uint32_t {
  kSuccess = 0,                 // SUCCESS_SUCCESS
  kFailure = 2,                 // MAPI_E_FAILURE
  kInsufficientMemory = 5,      // MAPI_E_INSUFFICIENT_MEMORY
  kAttachmentNotFound = 11,     // MAPI_E_ATTACHMENT_NOT_FOUND
  kAttachmentOpenFailure = 12,  // MAPI_E_ATTACHMENT_OPEN_FAILURE
  kAttachmentWriteFailure = 13, // MAPI_E_ATTACHMENT_WRITE_FAILURE
  kNoMessages = 16,             // MAPI_E_NO_MESSAGES
  kInvalidMessage = 17,         // MAPI_E_INVALID_MESSAGE
  kInvalidRecips = 25,          // MAPI_E_INVALID_RECIPS
  kNotSupported = 26,           // MAPI_E_NOT_SUPPORTED
};

constexpr std::uint32_t kDialogFlag = 8;  // MAPI_DIALOG
constexpr std::uint32_t kRecipientTo = 1; // MAPI_TO
constexpr std::uintptr_t kSessionHandle = 33;  // the handle MAPILogon hands out

}  // namespace ql::mapi
