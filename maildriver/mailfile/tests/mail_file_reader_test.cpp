/*
 * Round-trips a sample mail through writeMailFile and parseStoredMail, then damages it one way at
 * a time so that each check refuses it. sample builds the content through InfoBlock, and bytesOf
 * writes it to a temporary file and reads the bytes back. Each case changes either the content
 * before writing, so the record's lengths still match, or the written bytes afterwards. A case
 * passes when parsing fails and the error holds the expected piece of text.
 */
#include "maildriver/mailfile/mail_file_reader.h"

#include <gtest/gtest.h>

#include "base/tests/temp_dir.h"
#include "maildriver/mailfile/info_block.h"

namespace ql::mail {
namespace {

using testing::TempDir;

// A mail file as the driver writes one: Crypt, two alternative bodies, two attachments.
struct Written {
  MailFileHeader h;
  MailFileContent c;
};

// FormatMark must be 200 because the reader refuses any other mark, and AltKinds must be non-zero
// because alternative bodies follow the body.
Written sample() {
  InfoBlock info;
  info.setCrypt("Default");
  // The lines match the alternative bodies "<p>Hallo</p>", 12 bytes from 1, and "<b>x", 4 bytes
  // from 13.
  info.add("AltBody", "html,1,12");
  info.add("AltBody", "enriched,13,4");
  // Fields in order: file name, short name, requested name, description, content ID, embedded
  // flag. The commas in the file name and description exercise the whole-value AttachEx
  // comparison.
  info.addAttachment({"Bericht, final.pdf", "BERICH~1.PDF", "Bericht.pdf", "Zahlen, 2003", "a@b", false});
  // Only a file name and the embedded flag are given, and this file is never created in the folder
  // below.
  info.addAttachment({"Anna - Gr\xfc\xdf" "e.msg", "", "", "", "", true});
  Written w;
  w.h.altKinds = 9;
  w.h.hasAttachments = -1;
  w.h.formatMark = 200;
  w.c = {info.text(), "Subject: x\r\n", "Text", "<p>Hallo</p><b>x"};
  return w;
}

// Uses EXPECT_TRUE because googletest's ASSERT macros can only be used in functions returning
// void. Taking Written by value leaves the caller's header untouched when writeMailFile fills in
// the lengths.
std::string bytesOf(Written w) {
  TempDir dir;
  std::string error;
  EXPECT_TRUE(writeMailFile(dir.file("m"), w.h, w.c, error)) << error;
  return testing::readFile(dir.file("m"));
}

TEST(MailFileReader, ReadsBackWhatTheDriverWrites) {
  std::string error;
  auto mail = parseStoredMail(bytesOf(sample()), error);
  ASSERT_TRUE(mail) << error;
  EXPECT_EQ(mail->crypt, "Default");
  EXPECT_EQ(mail->headerBlock, "Subject: x\r\n");
  EXPECT_EQ(mail->body, "Text");
  ASSERT_EQ(mail->altBodyLines.size(), 2u);
  EXPECT_EQ(mail->altBody(mail->altBodyLines[0]), "<p>Hallo</p>");
  EXPECT_EQ(mail->altBodyLines[1].subtype, "enriched");
  EXPECT_EQ(mail->altBody(mail->altBodyLines[1]), "<b>x");
  ASSERT_EQ(mail->attachments.size(), 2u);
  EXPECT_EQ(mail->attachments[0].fileName, "Bericht, final.pdf");
  EXPECT_EQ(mail->attachments[0].shortName, "BERICH~1.PDF");
  EXPECT_EQ(mail->attachments[0].requestedName, "Bericht.pdf");
  EXPECT_EQ(mail->attachments[0].description, "Zahlen, 2003");
  EXPECT_EQ(mail->attachments[0].contentId, "a@b");
  EXPECT_FALSE(mail->attachments[0].embeddedMail);
  EXPECT_TRUE(mail->attachments[1].embeddedMail);

  // Only the first attachment's file exists in the folder, so the second is the one reported
  // missing.
  TempDir attach;
  attach.write("Bericht, final.pdf", "%PDF");
  EXPECT_EQ(missingAttachments(*mail, attach.dir()), std::vector<std::string>{"Anna - Gr\xfc\xdf" "e.msg"});
}

// `from` must occur in the text; otherwise find yields npos and replace throws std::out_of_range.
void replaceIn(std::string& text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
}

TEST(MailFileReader, RefusesFilesThatDoNotHoldTogether) {
  // Each case damages what is written, or the bytes of the file.
  struct Case {
    const char* what;
    void (*content)(Written&);
    void (*bytes)(std::string&);
    const char* error;
  };
  // Dropping the last byte leaves TotalLength one larger than the bytes after the record, 168 is
  // the low byte of the little-endian FormatMark, and 100 bytes are less than a record. For
  // AltBody, 13,5 makes next 18 against 17, and 14,3 stops the walk at 13.
  const Case cases[] = {
      {"cut short", nullptr, [](std::string& b) { b.pop_back(); }, "L\xe4ngen"},
      {"other format mark", nullptr, [](std::string& b) { b[168] = 100; }, "Formatkennung"},
      {"no whole record", nullptr, [](std::string& b) { b.resize(100); }, "Formatkennung"},
      {"alternative bodies without AltKinds", [](Written& w) { w.h.altKinds = 0; }, nullptr, "L\xe4ngen"},
      {"unknown key", [](Written& w) { w.c.info += "Attach2=x\r\n"; }, nullptr, "Infozeile: Attach2=x"},
      {"Crypt not first", [](Written& w) { w.c.info += "Crypt=x\r\n"; }, nullptr, "Infozeile: Crypt"},
      {"last line without CR LF", [](Written& w) { w.c.info.resize(w.c.info.size() - 2); }, nullptr, "Infozeile"},
      {"AttachEx of another file",
       [](Written& w) { replaceIn(w.c.info, "AttachEx=Bericht.pdf,BERICH~1.PDF,Bericht, final", "AttachEx=Bericht.pdf,BERICH~1.PDF,Anders"); },
       nullptr, "Infozeile: AttachEx"},
      {"Attach32 without Attach", [](Written& w) { replaceIn(w.c.info, "Attach=BERICH~1.PDF\t", "Atach=BERICH~1.PDF\t"); },
       nullptr, "Infozeile"},
      {"embedded flag not 0 or 1", [](Written& w) { replaceIn(w.c.info, "\t\t\t1\t", "\t\t\t2\t"); }, nullptr,
       "Infozeile: Attach32"},
      {"AltBody past the end", [](Written& w) { replaceIn(w.c.info, "enriched,13,4", "enriched,13,5"); }, nullptr, "AltBody"},
      {"AltBody with a gap", [](Written& w) { replaceIn(w.c.info, "enriched,13,4", "enriched,14,3"); }, nullptr, "AltBody"},
      {"header block ends inside a line", [](Written& w) { w.c.header = "Subject: x"; }, nullptr, "Headerblock"},
  };
  for (const auto& c : cases) {
    Written w = sample();
    // Content changes come before writing, so writeMailFile recomputes the lengths and only the
    // targeted check can fail; byte changes come after, so they reach the parser unchanged.
    if (c.content) c.content(w);
    std::string bytes = bytesOf(w);
    if (c.bytes) c.bytes(bytes);
    std::string error;
    EXPECT_FALSE(parseStoredMail(bytes, error)) << c.what;
    // Matched as a substring, so each expected piece shows which check refused the file.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace ql::mail
