/*
 * Turns a ScriptFile into the exact bytes the main program reads. headerValue flattens every
 * header text to one line, recipientsLine joins the recipients, and scriptText writes the header
 * lines in a fixed order before the untouched body.
 */
#include "mapi/script_file.h"

namespace ql::mapi {

std::string headerValue(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string recipientsLine(const std::vector<Recipient>& recipients) {
  std::string line;
  for (const Recipient& r : recipients) {
    if (r.name.empty() && r.address.empty()) continue;  // would only leave a stray ", "
    line += r.name;
    // Example: {"Anna", "a@x"} and {"", "b@y"} build "Anna <a@x>, b@y, " before the trim below.
    if (!r.address.empty()) line += r.name.empty() ? r.address : " <" + r.address + ">";
    line += ", ";
  }
  // Drops the final ", ". With no usable recipient the line stays empty and scriptText writes no
  // To: line.
  if (!line.empty()) line.resize(line.size() - 2);
  return headerValue(line);
}

std::string scriptText(const ScriptFile& s) {
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  // The password has to travel to the main program in this line; it is never logged.
  if (!s.profile.empty() && !s.password.empty())
    line("X-NMS-Login: " + headerValue(s.profile) + ";" + headerValue(s.password) + ";");
  line("X-NMS-DelScript: 1;");
  line("Subject: " + headerValue(s.subject));
  if (s.openInEditor) {
    line("X-NMS-Open: 1;");
    line("X-NMS-Send: 0;");
  } else {
    line("X-NMS-Open: 0;");
    line("X-NMS-Send: 1;");
  }
  line("X-NMS-DelAttach: 1;");
  std::string to = recipientsLine(s.recipients);
  if (!to.empty()) line("To: " + to);
  for (const AttachmentCopy& a : s.attachments)
    line("X-NMS-Attach: " + headerValue(a.shortPath) + ";" + headerValue(a.longPath) + ";");
  line("");
  // The body follows the empty line as it is, with its CR and LF kept, since nothing after that
  // line is read as a header.
  out += s.body;
  return out;
}

}  // namespace ql::mapi
