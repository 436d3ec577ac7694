#pragma once
// The script file MAPISendMail hands to the main program: header lines naming the logon, the
// subject, open-or-send, the recipients and the attachment copies, an empty line and the body.
// Lines end with CR LF; texts are in the system's ANSI code page.
#include <string>
#include <string_view>
#include <vector>

namespace ql::mapi {

struct Recipient {
  std::string name;
  std::string address;
};

struct AttachmentCopy {
  std::string shortPath;  // 8.3 form of the copy's path
  std::string longPath;   // its full path
};

struct ScriptFile {
  std::string profile;   // from the last MAPILogon
  std::string password;
  std::string subject;
  bool openInEditor = false;  // MAPI_DIALOG: open the mail instead of sending it
  std::vector<Recipient> recipients;
  std::vector<AttachmentCopy> attachments;
  std::string body;
};

// A text as a header value: every CR and LF becomes a blank, so that a caller's subject, name
// or address cannot start a header line of its own (X-NMS-Send, X-NMS-Attach...).
std::string headerValue(std::string_view text);

// "Name <address>", "address" or "Name" per recipient, joined by ", ".
std::string recipientsLine(const std::vector<Recipient>& recipients);

// The whole file, byte for byte.
std::string scriptText(const ScriptFile& script);

}  // namespace ql::mapi
