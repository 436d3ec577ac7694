/*
 * Tests of MimeMessage: a message is taken in with importBytes, importFile or built with setHeader
 * and setText, and selectPart then picks the part that text, contentLength, header, headers,
 * extractTo and extractFile act on. Each test imports first and selects before reading, since
 * without a message selectPart fails and partCount reports -1. The tests cover part numbering and
 * parents, transfer decoding, header unfolding, structural oddities, the depth and part-count
 * bounds, streamed extraction of a large attachment, and error codes.
 */
#include "maildriver/mime/mime_message.h"

#include <gtest/gtest.h>

#include "base/tests/temp_dir.h"
#include "maildriver/mime/transfer_codecs.h"

namespace ql::mail {
namespace {

using testing::readFile;
using testing::TempDir;

// Parsed as five parts in document order: 0 multipart/mixed, 1 multipart/alternative (child of 0),
// 2 and 3 children of 1, and 4 child of 0. The preamble and both epilogues belong to no leaf part,
// and the CR LF before each delimiter line is not part of the content.
const char kNested[] =
    "From: a@example.org\r\n"
    "Subject: Test\r\n"
    "Content-Type: multipart/mixed;\r\n"
    "\tboundary=\"outer\"\r\n"
    "\r\n"
    "Preamble\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative; boundary=inner\r\n"
    "\r\n"
    "--inner\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Gr=FC=DFe,=\r\n"
    " Welt\r\n"
    "--inner\r\n"
    "Content-Type: text/html\r\n"
    "\r\n"
    "<p>Hallo</p>\r\n"
    "--inner--\r\n"
    "inner epilogue\r\n"
    "--outer\r\n"
    "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAEC\r\n"
    "/w==\r\n"
    "--outer--\r\n"
    "Epilogue\r\n";

// A null content marks a container, whose content is not compared.
struct PartRow {
  int parent;
  const char* mediaType;
  const char* content;  // raw content of the part
};

// contentLength counts raw source bytes, so "AAEC\r\n/w==" gives 10 even though the part is
// base64.
TEST(MimeMessage, NumbersAllPartsInOrderWithContainers) {
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes(kNested));
  const PartRow expected[] = {
      {-1, "multipart/mixed", nullptr},
      {0, "multipart/alternative", nullptr},
      {1, "text/plain", "Gr=FC=DFe,=\r\n Welt"},
      {1, "text/html", "<p>Hallo</p>"},
      {0, "application/octet-stream", "AAEC\r\n/w=="},
  };
  ASSERT_EQ(msg.partCount(), 5);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(msg.selectPart(i));
    EXPECT_EQ(msg.part(i).parent, expected[i].parent) << i;
    EXPECT_EQ(msg.part(i).mediaType, expected[i].mediaType) << i;
    if (!expected[i].content) continue;
    // text() decodes quoted-printable, so the raw string is compared only by length for that part.
    if (msg.part(i).transferEncoding != "quoted-printable") {
      EXPECT_EQ(msg.text(), expected[i].content) << i;
    }
    EXPECT_EQ(msg.contentLength(), static_cast<std::int64_t>(std::string_view(expected[i].content).size())) << i;
  }
}

TEST(MimeMessage, TextDecodesQuotedPrintableButLeavesBase64) {
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes(kNested));
  ASSERT_TRUE(msg.selectPart(2));
  // The soft break "=\r\n" vanishes and =FC and =DF become single bytes, giving "Gr\xfc\xdf" "e,
  // Welt".
  EXPECT_EQ(msg.text(), "Gr\xfc\xdf" "e, Welt");
  ASSERT_TRUE(msg.selectPart(4));
  EXPECT_EQ(msg.text(), "AAEC\r\n/w==");
  StringSink decoded;
  ASSERT_TRUE(msg.extractTo(decoded));
  // text() leaves base64 as written, while extractTo decodes it: "AAEC/w==" yields the four bytes
  // 00 01 02 FF.
  EXPECT_EQ(decoded.data(), std::string("\x00\x01\x02\xff", 4));
}

TEST(MimeMessage, GivesHeadersOfTheSelectedPartUnfolded) {
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes(kNested));
  ASSERT_TRUE(msg.selectPart(0));
  ASSERT_EQ(msg.headers().size(), 3u);
  EXPECT_EQ(msg.headers()[2].name, "Content-Type");
  // The folded continuation line is joined to the value without its CR LF, keeping the leading
  // tab.
  EXPECT_EQ(msg.headers()[2].value, "multipart/mixed;\tboundary=\"outer\"");
  // Name lookup ignores case, and part 4 has no Subject because only its own headers count.
  EXPECT_EQ(msg.header("SUBJECT"), "Test");
  EXPECT_EQ(msg.header("To"), std::nullopt);
  ASSERT_TRUE(msg.selectPart(4));
  EXPECT_EQ(msg.header("content-transfer-encoding"), "base64");
  EXPECT_EQ(msg.header("Subject"), std::nullopt);
}

TEST(MimeMessage, MessageWithoutMimeIsOnePart) {
  MimeMessage msg;
  // The leading "From " envelope line is skipped. Without a Content-Type the whole message is one
  // text/plain part, and "--nothing" stays content because no boundary is open.
  ASSERT_TRUE(msg.importBytes("From user Mon Jan  1 00:00:00 2024\nSubject: Hallo\nX-Dup: 1\nX-Dup: 2\n\nText\n--nothing\n"));
  ASSERT_EQ(msg.partCount(), 1);
  EXPECT_EQ(msg.text(), "Text\n--nothing\n");
  EXPECT_EQ(msg.header("x-dup"), "1");  // the first occurrence counts
  EXPECT_EQ(msg.headers().size(), 3u);  // the mbox envelope line is no field
  EXPECT_EQ(msg.part(0).mediaType, "text/plain");
}

TEST(MimeMessage, HandlesStructuralOddities) {
  struct Odd {
    const char* name;
    std::string raw;
    std::vector<std::string> texts;  // text of parts 1..n
  };
  // In "missing close delimiter" the stream end drops the last line break, so "two\n" reads as
  // "two". In "same boundary nested" the innermost open delimiter is matched first, so "--b--"
  // closes the inner container and the next "--b" starts a part of the outer one.
  const Odd cases[] = {
      {"missing close delimiter", "Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b\n\ntwo\n", {"one", "two"}},
      {"repeated delimiters open no empty parts", "Content-Type: multipart/mixed; boundary=b\n\n--b\n--b\n\none\n--b--\n", {"one"}},
      {"delimiter with trailing blanks", "Content-Type: multipart/mixed; boundary=b\n\n--b  \n\none\n--b-- \n", {"one"}},
      {"part without empty line", "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n--b\n\ntwo\n--b--\n", {"", "two"}},
      {"first line of content is no field", "Content-Type: multipart/mixed; boundary=b\n\n--b\nkein Feld\nzwei\n--b--\n", {"kein Feld\nzwei"}},
      {"boundary in RFC 2231 form", "Content-Type: multipart/mixed; boundary*=us-ascii''b%41\n\n--bA\n\none\n--bA--\n", {"one"}},
      {"multipart without boundary stays one part", "Content-Type: multipart/mixed\n\n--b\n\none\n", {}},
      {"same boundary nested", "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: multipart/alternative; boundary=b\n\n--b\n\ninner\n--b--\n--b\n\nouter\n--b--\n", {"", "inner", "outer"}},
  };
  for (const auto& c : cases) {
    MimeMessage msg;
    ASSERT_TRUE(msg.importBytes(c.raw)) << c.name;
    ASSERT_EQ(msg.partCount(), static_cast<int>(c.texts.size()) + 1) << c.name;
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      ASSERT_TRUE(msg.selectPart(static_cast<int>(i) + 1));
      // Containers have no leaf text, so their "" entries are placeholders.
      if (msg.part(static_cast<int>(i) + 1).container) continue;
      EXPECT_EQ(msg.text(), c.texts[i]) << c.name << ", part " << i + 1;
    }
  }
}

TEST(MimeMessage, PartsOfADigestDefaultToEmbeddedMails) {
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes(
      "Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: eins\n\nA\n--d\nContent-Type: text/plain\n\nB\n--d--\n"));
  ASSERT_EQ(msg.partCount(), 3);
  // A digest child without Content-Type falls back to message/rfc822, while an explicit type still
  // wins.
  EXPECT_EQ(msg.part(1).mediaType, "message/rfc822");
  EXPECT_EQ(msg.part(2).mediaType, "text/plain");
  ASSERT_TRUE(msg.selectPart(1));
  EXPECT_EQ(msg.text(), "Subject: eins\n\nA");  // the embedded mail is the part's content
}

TEST(MimeMessage, LineBreakBeforeDelimiterIsFoundAcrossReadChunks) {
  // The CR LF in front of the delimiter straddles the reader's 64 KiB buffer boundary.
  const std::string head = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\n";
  // head plus body is 65535 bytes, so the CR sits at offset 65535 and its LF at 65536, and the
  // two-byte break must still be cut from the content.
  std::string body(65536 - head.size() - 1, 'x');
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes(head + body + "\r\n--b--\r\n"));
  ASSERT_EQ(msg.partCount(), 2);
  ASSERT_TRUE(msg.selectPart(1));
  EXPECT_EQ(msg.text(), body);
}

TEST(MimeMessage, NestingDepthIsBoundedAndNothingIsDropped) {
  std::string raw;
  // A multipart is split only while its depth is below the bound, so 200 levels give parts at
  // depths 0 through kMaxDepth, which is kMaxDepth + 1 parts.
  const int depth = 200;
  for (int i = 0; i < depth; ++i)
    raw += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" + std::to_string(i) + "\n";
  raw += "\ninnermost\n";
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes(raw));
  EXPECT_EQ(msg.partCount(), MimeMessage::kMaxDepth + 1);
  ASSERT_TRUE(msg.selectPart(msg.partCount() - 1));
  auto text = msg.text();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("innermost"), std::string::npos);
  // The unsplit innermost part keeps every deeper header and delimiter line as content, so nothing
  // is lost.
  EXPECT_NE(text->find("--b199"), std::string::npos);
}

TEST(MimeMessage, PartCountIsBoundedAndTheRestStaysInTheLastPart) {
  std::string raw = "Content-Type: multipart/mixed; boundary=b\n\n";
  const int parts = MimeMessage::kMaxParts + 100;
  for (int i = 0; i < parts; ++i) raw += "--b\n\nP" + std::to_string(i) + "\n";
  raw += "--b--\n";
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes(raw));
  // Part 0 is the root, so part k holds "Pk-1" and the last numbered part starts with P(kMaxParts
  // - 2). When the bound is reached delimiter matching stops, and every later piece, including the
  // close delimiter, stays in that part.
  ASSERT_EQ(msg.partCount(), MimeMessage::kMaxParts);
  ASSERT_TRUE(msg.selectPart(MimeMessage::kMaxParts - 1));
  auto text = msg.text();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->rfind("P" + std::to_string(MimeMessage::kMaxParts - 2), 0), 0u);
  EXPECT_NE(text->find("P" + std::to_string(parts - 1)), std::string::npos);
}

// Counts what reaches it without keeping it.
class MeasuringSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override {
    total += bytes.size();
    largest = std::max(largest, bytes.size());
    // The rolling sum (times 31 plus each byte, wrapping at 2^64) depends on byte order, so equal
    // totals and sums check content without storing the 4 MiB output.
    for (char c : bytes) sum = sum * 31 + static_cast<unsigned char>(c);
  }
  std::size_t total = 0, largest = 0;
  std::uint64_t sum = 0;
};

TEST(MimeMessage, ExtractsALargeAttachmentInBoundedPieces) {
  TempDir dir;
  const std::size_t size = 4 * 1024 * 1024 + 5;
  std::string content(size, '\0');
  // A fixed formula makes the bytes repeatable for the reference sink without any random source.
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7919) >> 3);
  std::string raw = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nText\r\n--b\r\n"
                    "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                    encodeBase64(content) + "--b--\r\n";
  std::string path = dir.write("big.eml", raw);
  // Releasing the string leaves the file as the only copy, which importFile reads from disk.
  raw = std::string();

  MimeMessage msg;
  ASSERT_TRUE(msg.importFile(path));
  ASSERT_EQ(msg.partCount(), 3);
  ASSERT_TRUE(msg.selectPart(2));
  MeasuringSink sink;
  ASSERT_TRUE(msg.extractTo(sink));
  MeasuringSink reference;
  reference.write(content);
  EXPECT_EQ(sink.total, size);
  EXPECT_EQ(sink.sum, reference.sum);
  // No single write larger than 64 KiB shows that the decoder streams rather than buffering the
  // whole part.
  EXPECT_LE(sink.largest, 64u * 1024u);  // streamed: no piece near the size of the part

  ASSERT_TRUE(msg.extractFile(dir.file("out.bin")));
  EXPECT_EQ(readFile(dir.file("out.bin")) == content, true);
}

TEST(MimeMessage, ExtractsUuencodedContent) {
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes("Content-Type: application/octet-stream\nContent-Transfer-Encoding: x-uuencode\n\n"
                              "begin 644 cat.txt\n#0V%T\n`\nend\n"));
  StringSink sink;
  ASSERT_TRUE(msg.extractTo(sink));
  EXPECT_EQ(sink.data(), "Cat");
  // Declared uuencoded but without a begin line: the content is kept as it is.
  ASSERT_TRUE(msg.importBytes("Content-Transfer-Encoding: x-uuencode\n\nnur Text\n"));
  StringSink raw;
  ASSERT_TRUE(msg.extractTo(raw));
  EXPECT_EQ(raw.data(), "nur Text\n");
}

TEST(MimeMessage, DecodesQuotedPrintableOfAMessageBuiltInMemory) {
  MimeMessage msg;
  msg.setHeader("Content-Type", "text/plain");
  msg.setHeader("Content-Transfer-Encoding", "quoted-printable");
  // A message built in memory is one part and decodes like an imported one, soft break removed.
  ASSERT_TRUE(msg.setText("Gr=FC=DFe=\r\n!"));
  EXPECT_EQ(msg.partCount(), 1);
  EXPECT_EQ(msg.text(), "Gr\xfc\xdf" "e!");
}

TEST(MimeMessage, ReportsFailuresWithNumberAndGermanText) {
  TempDir dir;
  MimeMessage msg;
  // Before any import there is no message: partCount is -1 and selection fails with kNoMessage.
  EXPECT_EQ(msg.partCount(), -1);
  EXPECT_FALSE(msg.selectPart(0));
  EXPECT_EQ(msg.lastError(), MimeError::kNoMessage);

  EXPECT_FALSE(msg.importFile(dir.file("fehlt.eml")));
  EXPECT_EQ(msg.lastError(), MimeError::kSourceMissing);
  // The detail is the fixed error text followed by a number in parentheses.
  EXPECT_EQ(msg.lastErrorDetail(), MimeMessage::errorText(MimeError::kSourceMissing) + " (2)");

  ASSERT_TRUE(msg.importFile(dir.write("m.eml", "Subject: x\r\n\r\nText\r\n")));
  // A one-part message accepts only index 0, so 1 and -1 fail with kBadPart.
  EXPECT_FALSE(msg.selectPart(1));
  EXPECT_EQ(msg.lastError(), MimeError::kBadPart);
  EXPECT_FALSE(msg.selectPart(-1));

  // A target that cannot be created: failure, and no file is left behind.
  std::string target = dir.file("kein/ordner.bin");
  // The parent directory does not exist, so opening the target fails and no partial file may
  // remain.
  EXPECT_FALSE(msg.extractFile(target));
  EXPECT_EQ(msg.lastError(), MimeError::kWriteFailed);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace ql::mail
