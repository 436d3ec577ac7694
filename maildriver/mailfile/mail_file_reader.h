#pragma once
// Reads a stored mail file back, for the print module, the attachment picker and the tests:
// the record, the four blocks and the info lines, each checked against the others, so that a
// damaged or foreign file is refused with a German text instead of being shown wrong.
#include <optional>
#include <string>
#include <vector>

#include "maildriver/mailfile/info_block.h"
#include "maildriver/mailfile/mail_file.h"

namespace ql::mail {

struct AltBodyLine {
  std::string subtype;
  std::size_t start = 0;  // 1-based within the alternative bodies
  std::size_t length = 0;
};

struct StoredMail {
  MailFileHeader header;
  std::string info, headerBlock, body, altBodies;
  std::optional<std::string> crypt;
  std::vector<AltBodyLine> altBodyLines;
  std::vector<AttachmentLines> attachments;
  // The lines of a mail being composed (ZipFile, DelAttachFile), kept as they stand.
  std::vector<std::string> otherLines;

  // The text of one alternative body.
  std::string altBody(const AltBodyLine& line) const { return altBodies.substr(line.start - 1, line.length); }
};

// Parses the bytes of a mail file; std::nullopt with `error` set when they do not hold together.
std::optional<StoredMail> parseStoredMail(std::string_view bytes, std::string& error);
std::optional<StoredMail> readStoredMail(const std::string& path, std::string& error);

// The attachment files a stored mail names that are missing from `attachDir` (which ends with
// a separator).
std::vector<std::string> missingAttachments(const StoredMail& mail, const std::string& attachDir);

}  // namespace ql::mail
