#pragma once
// MAPISendMail's work once the caller's texts are ANSI: the attachment copies, the script file
// and the start of the main program.
#include <windows.h>

#include <string>
#include <vector>

#include "mapi/script_file.h"

namespace ql::mapi {

struct SendRequest {
  std::string subject;
  std::string body;
  std::vector<Recipient> recipients;
  std::vector<std::string> attachments;  // the caller's paths
  bool openInEditor = false;
  HWND owner = nullptr;  // for the message boxes
};

// `call` names the export in the log. A MAPI result; on any failure nothing is left behind
// (no script, no copies) and nothing is started.
ULONG sendMail(const char* call, const SendRequest& request);

}  // namespace ql::mapi
