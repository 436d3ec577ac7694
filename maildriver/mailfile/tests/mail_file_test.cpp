/*
 * Pins the byte layout of the 256-byte record and the exact output of writeMailFile,
 * buildHeaderBlock, setHeaderLine and InfoBlock. The layout test gives every field a distinct
 * value and reads each number back at its offset with readLe and each text with textAt. It then
 * checks that the gaps hold zeros or blanks and parses the record again. The other tests write
 * into a temporary folder or feed prepared text and compare the result exactly.
 */
#include "maildriver/mailfile/mail_file.h"

#include <gtest/gtest.h>

#include "base/tests/temp_dir.h"
#include "maildriver/mailfile/header_block.h"
#include "maildriver/mailfile/info_block.h"

namespace ql::mail {
namespace {

// Reads n bytes as a signed little-endian integer. For a priority of -2 the bytes FE FF give
// 0xFFFE; bit 15 is set, so the upper bits are filled with ones and the result is -2. With n of 8,
// bit 63 already carries the sign.
std::int64_t readLe(const MailFileHeaderBytes& b, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~0ULL << (8 * n);  // sign-extend
  return static_cast<std::int64_t>(v);
}

std::string textAt(const MailFileHeaderBytes& b, std::size_t at, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()) + at, n);
}

TEST(MailFileHeader, FieldsLieAtTheirOffsets) {
  MailFileHeader h;
  h.stateFlags = 3;
  h.priority = -2;
  h.fromName = std::string(40, 'F');  // cut to 34
  h.subject = "Betreff";
  h.mailDate = 200312020905070000;
  h.storeDate = -1;
  h.bodyKind = 4;
  h.altKinds = 9;
  h.totalLength = 0x01020304;
  h.infoLength = 5;
  h.headerLength = 6;
  h.bodyLength = 7;
  h.hasAttachments = -1;
  h.account = "Konto";
  h.encrypted = 1;
  h.formatMark = 200;
  h.sourceSize = 123456;
  h.moreFlags = 0x10;
  const MailFileHeaderBytes b = serializeMailFileHeader(h);
  struct Field {
    std::size_t offset, size;
    std::int64_t value;
  };
  // Offsets 108, 140, 150, 156, 166 and 172 lie between the struct's fields and must read 0.
  // 0x01020304 at 122 reads back only if it is stored as 04 03 02 01, and -1 at 100 and 138 checks
  // that every byte of a negative value is written.
  const Field numbers[] = {{0, 2, 3},   {2, 2, -2},   {92, 8, 200312020905070000}, {100, 8, -1},
                           {108, 2, 0}, {110, 2, 4},  {112, 2, 9},  {122, 4, 0x01020304}, {126, 4, 5},
                           {130, 4, 6}, {134, 4, 7},  {138, 2, -1}, {140, 2, 0},  {150, 4, 0},  {154, 2, 1},
                           {156, 2, 0}, {166, 2, 0},  {168, 4, 200}, {172, 2, 0}, {174, 4, 123456}, {214, 4, 0x10}};
  for (const auto& f : numbers) EXPECT_EQ(readLe(b, f.offset, f.size), f.value) << "offset " << f.offset;
  // Bytes 178 to 213, between SourceSize and MoreFlags, are all zero.
  for (std::size_t at = 178; at < 214; ++at) EXPECT_EQ(b[at], 0) << at;
  EXPECT_EQ(textAt(b, 4, 34), std::string(34, 'F'));
  EXPECT_EQ(textAt(b, 38, 54), "Betreff" + std::string(47, ' '));
  EXPECT_EQ(textAt(b, 142, 8), "Konto   ");
  // The text gaps 114 to 121, 158 to 165 and 218 to 255 are filled with blanks, not zeros.
  EXPECT_EQ(textAt(b, 114, 8), std::string(8, ' '));
  EXPECT_EQ(textAt(b, 158, 8), std::string(8, ' '));
  EXPECT_EQ(textAt(b, 218, 38), std::string(38, ' '));

  auto back = parseMailFileHeader(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  ASSERT_TRUE(back);
  // What is read back is the 34 characters written, not the 40 given.
  EXPECT_EQ(back->fromName, std::string(34, 'F'));
  EXPECT_EQ(back->mailDate, h.mailDate);
  EXPECT_EQ(back->hasAttachments, -1);
  EXPECT_EQ(back->moreFlags, 0x10);
}

TEST(MailFileHeader, ReadersRejectAnotherFormatMark) {
  MailFileHeader h;
  h.formatMark = 199;
  auto b = serializeMailFileHeader(h);
  EXPECT_FALSE(parseMailFileHeader(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
  // Four bytes are shorter than the record.
  EXPECT_FALSE(parseMailFileHeader("kurz"));
}

TEST(MailFile, WritesFourBlocksBehindTheRecord) {
  testing::TempDir dir;
  MailFileHeader h;
  h.formatMark = 200;
  std::string error;
  // h is passed by reference and receives the lengths. The braces hold info, header, body and
  // alternative bodies, in that order.
  ASSERT_TRUE(writeMailFile(dir.file("In1.new"), h, {"I=1\r\n", "Subject: x\r\n", "Text", "<p>"}, error));
  std::string file = testing::readFile(dir.file("In1.new"));
  // 256 for the record plus 5, 12, 4 and 3 for the blocks. TotalLength is 24 because it also
  // covers the alternative bodies, which have no length field of their own.
  ASSERT_EQ(file.size(), 256u + 5 + 12 + 4 + 3);
  EXPECT_EQ(file.substr(256), "I=1\r\nSubject: x\r\nText<p>");
  auto back = parseMailFileHeader(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->infoLength, 5);
  EXPECT_EQ(back->headerLength, 12);
  EXPECT_EQ(back->bodyLength, 4);
  EXPECT_EQ(back->totalLength, 24);

  // Writing into a folder that does not exist fails. rfind from 0 tests that the error starts with
  // the path followed by ", ".
  EXPECT_FALSE(writeMailFile(dir.file("fehlt/In2.new"), h, {}, error));
  EXPECT_EQ(error.rfind(dir.file("fehlt/In2.new") + ", ", 0), 0u);
}

TEST(HeaderBlock, RegroupsLinesAndBlanksControlCharacters) {
  // The Subject2 value holds a \x01 and a tab, and both come out as blanks.
  const std::string prepared =
      "Subject: Hallo\r\nReceived: von hier\r\n fortgesetzt ohne Doppelpunkt\r\nX-Mailer: M\r\n"
      "Content-Type: text/plain\r\nFrom: a\r\nMIME-Version: 1.0\r\nDate: heute\r\nx-priority: 3\r\n"
      "Reply-To: b\r\nTo: c\r\nMessage-ID: <1>\r\nSubject2: a\x01" "b\tc\r\n";
  // The expected order shows the groups: Received with its continuation line, Message-ID and
  // Subject2; then Content-Type and MIME-Version; then X-Mailer and x-priority; then Subject,
  // From, Date, Reply-To and To.
  EXPECT_EQ(buildHeaderBlock(prepared),
            "Received: von hier\r\n fortgesetzt ohne Doppelpunkt\r\nMessage-ID: <1>\r\nSubject2: a b c\r\n"
            "Content-Type: text/plain\r\nMIME-Version: 1.0\r\n"
            "X-Mailer: M\r\nx-priority: 3\r\n"
            "Subject: Hallo\r\nFrom: a\r\nDate: heute\r\nReply-To: b\r\nTo: c\r\n");
  // A control character in a name is a blank before the line is grouped.
  static const char kControlled[] = "Received: r\r\nSubject\0: x\r\n\x01" "From: a\r\nContent-Type\x02: text/plain\r\nX-Id\x03: 1\r\n";
  // The length is passed explicitly so the \0 after "Subject" is part of the text. Once blanked,
  // the \x01 before From makes that line begin with a blank, so it is a continuation and stays
  // behind Subject.
  EXPECT_EQ(buildHeaderBlock(std::string_view(kControlled, sizeof kControlled - 1)),
            "Received: r\r\nContent-Type : text/plain\r\nX-Id : 1\r\nSubject : x\r\n From: a\r\n");
  std::string block = "Content-type: text/html\r\nSubject: x\r\n";
  // "Content-type" differs only in case, yet its line is replaced in place; a name not yet present
  // gets a new line at the end.
  setHeaderLine(block, "Content-Type", "Content-Type: text/plain");
  setHeaderLine(block, "Content-Transfer-Encoding", "Content-Transfer-Encoding: 8bit");
  EXPECT_EQ(block, "Content-Type: text/plain\r\nSubject: x\r\nContent-Transfer-Encoding: 8bit\r\n");
}

TEST(InfoBlock, CryptLineIsReplacedNotRepeated) {
  InfoBlock info;
  info.add("AltBody", "html,1,3");
  info.setCrypt("Konto");
  // Only one Crypt line remains, holding the last value.
  info.setCrypt("Default");
  EXPECT_EQ(info.text(), "AltBody=html,1,3\r\nCrypt=Default\r\n");
  // std::string with length 13 keeps the \0. In the Attach32 line the tab and the \0 each become
  // one blank, and CR LF becomes two.
  info.addAttachment({"a\tb.txt", "", "x\r\ny", std::string("Be\0schreibung", 13), "id", true});
  EXPECT_NE(info.text().find("Attach32=a b.txt\tx  y\tBe schreibung\t1\tid\r\n"), std::string::npos);
}

}  // namespace
}  // namespace ql::mail
