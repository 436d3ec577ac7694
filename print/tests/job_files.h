/*
 * writeJob stores a Job as a mail file at the given path and returns the writer's error text,
 * which is empty on success. The tests then read that file back the way the print module does. The
 * defaults describe one plain mail with a small header and the body "Text".
 */
#pragma once
// Job files for the tests, written by the mail-file writer the import uses.
#include <string>
#include <vector>

#include "maildriver/mailfile/info_block.h"
#include "maildriver/mailfile/mail_file.h"

namespace ql::print::testing {

struct Job {
  std::string header = "From: Anna Berg <anna@berg.de>\r\nTo: max@example.de\r\nSubject: Hallo\r\nDate: Fri, 4 Jul 2003 10:15:00 +0200\r\n";
  std::string body = "Text";
  // 1 is plain; the tests also use 3 (rich text), 4 (HTML) and 5 (enriched).
  int bodyKind = 1;
  // With 1, composeMail takes the headline name from From:. The tests set 0 for a sent mail, whose
  // name then comes from To:.
  int stateFlags = 1;
  std::vector<ql::mail::AttachmentLines> attachments;
  std::vector<std::pair<std::string, std::string>> altBodies;  // kind, text
};

inline std::string writeJob(const std::string& path, const Job& job) {
  ql::mail::InfoBlock info;
  ql::mail::MailFileHeader h;
  std::string alt;
  for (const auto& [kind, text] : job.altBodies) {
    // Each alternative part gets an AltBody line "kind,start,length", with a 1-based start into
    // the joined alternative text. For example, parts "ab" and "cde" give "…,1,2" and "…,3,3".
    info.add("AltBody", kind + "," + std::to_string(alt.size() + 1) + "," + std::to_string(text.size()));
    alt += text;
  }
  for (const auto& a : job.attachments) info.addAttachment(a);
  h.formatMark = 200;
  h.bodyKind = static_cast<std::int16_t>(job.bodyKind);
  h.stateFlags = static_cast<std::int16_t>(job.stateFlags);
  // Both are flags: altKinds is 0 or 1, hasAttachments is 0 or -1.
  h.altKinds = job.altBodies.empty() ? 0 : 1;
  h.hasAttachments = job.attachments.empty() ? 0 : -1;
  std::string error;
  // The four sections, in this order: info block, header, body, alternative texts.
  ql::mail::writeMailFile(path, h, {info.text(), job.header, job.body, alt}, error);
  return error;
}

}  // namespace ql::print::testing
