// Reads a stored mail file back with the shared reader, checks that every attachment it names
// is in the attachments folder, and prints the mail as one JSON object (every byte of text as
// the code point of the same number, so that the bytes come back exactly). Used by the corpus
// test that compares stored mails with Python's email package.
//   mail_file_dump MAILFILE ATTACHDIR
#include <cstdio>
#include <string>

#include "maildriver/mailfile/mail_file_reader.h"

namespace {

std::string json(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7f || c == '"' || c == '\\') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Aufruf: mail_file_dump Maildatei Anlagenordner\n");
    return 2;
  }
  std::string error;
  auto mail = ql::mail::readStoredMail(argv[1], error);
  if (!mail) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string dir = argv[2];
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  auto missing = ql::mail::missingAttachments(*mail, dir);
  if (!missing.empty()) {
    std::fprintf(stderr, "Anlage fehlt: %s\n", missing.front().c_str());
    return 1;
  }
  const auto& h = mail->header;
  std::string out = "{\"bodyKind\":" + std::to_string(h.bodyKind) + ",\"altKinds\":" + std::to_string(h.altKinds) +
                    ",\"hasAttachments\":" + std::to_string(h.hasAttachments) +
                    ",\"encrypted\":" + std::to_string(h.encrypted) + ",\"moreFlags\":" + std::to_string(h.moreFlags) +
                    ",\"fromName\":" + json(h.fromName) + ",\"subject\":" + json(h.subject) +
                    ",\"header\":" + json(mail->headerBlock) + ",\"body\":" + json(mail->body) + ",\"alt\":[";
  for (std::size_t i = 0; i < mail->altBodyLines.size(); ++i) {
    const auto& a = mail->altBodyLines[i];
    out += std::string(i ? "," : "") + "{\"subtype\":" + json(a.subtype) + ",\"text\":" + json(mail->altBody(a)) + "}";
  }
  out += "],\"attachments\":[";
  for (std::size_t i = 0; i < mail->attachments.size(); ++i) {
    const auto& a = mail->attachments[i];
    out += std::string(i ? "," : "") + "{\"file\":" + json(a.fileName) + ",\"requested\":" + json(a.requestedName) +
           ",\"description\":" + json(a.description) + ",\"contentId\":" + json(a.contentId) +
           ",\"embedded\":" + (a.embeddedMail ? "true" : "false") + "}";
  }
  out += "]}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
