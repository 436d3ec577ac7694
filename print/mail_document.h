#pragma once
// One print job as a page document: headline and footer from the profile's patterns, the header
// block (all lines or the short fields), the body and the list of attachments.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "maildriver/mailfile/mail_file_reader.h"
#include "print/page_layout.h"
#include "print/print_profile.h"

namespace ql::print {

inline constexpr int kHeaderHangingIndent = 600;
inline constexpr const char* kPreformattedFace = "Courier New";

// The body part that is printed, and how.
struct BodyChoice {
  enum Kind { Plain, Html, RichText, Enriched } kind = Plain;
  std::string text;
  bool asText = false;  // HTML to be printed as text
};
BodyChoice chooseBody(const ql::mail::StoredMail& mail, const PrintProfile& p);

// Characters below 32 other than TAB, CR and LF become blanks.
std::string printableText(std::string_view text);

// The header block lines kept for the profile's header mode; trailing CR LF pairs removed.
std::string headerLines(std::string_view headerBlock, HeaderMode mode, const std::vector<std::string>& shortFields);

// The header block with a "Date: " line added when it has none.
std::string withDateLine(std::string_view headerBlock, const std::string& now);

// The attachment list's text; empty when there is no entry to show.
std::string attachmentListText(const std::vector<ql::mail::AttachmentLines>& attachments);

struct ComposeContext {
  std::vector<std::string> shortFields;
  std::string printDate;  // short date, blank, short time
  std::string now;        // general date format, for a missing "Date:"
  int textWidth = 0;      // twips between the margins; 0: A4 with the profile's margins
  // The text of an HTML body that is printed as text; nothing when it could not be made, and
  // then the HTML source is printed.
  std::function<std::optional<std::string>(const std::string& html)> htmlToText;
};

// Paragraphs of the HTML walk for the page layout.
std::vector<Paragraph> htmlParagraphs(std::string_view html, const PrintProfile& p, int textWidth);

PageDocument composeMail(const ql::mail::StoredMail& mail, const PrintProfile& p, const ComposeContext& ctx);

// The built-in sample mail of the profile editor.
ql::mail::StoredMail sampleMail();

}  // namespace ql::print
