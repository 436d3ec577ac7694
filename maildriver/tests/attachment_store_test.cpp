/*
 * Exercises AttachmentStore. The store writes selected MIME parts and uuencoded blocks into an
 * attachment folder under names that do not clash, and appends Attach, AttachEx and Attach32 lines
 * to an InfoBlock. It can also delete everything one run wrote. Each test builds a store over
 * fresh temporary folders with a deterministic random source, and every part must be chosen with
 * MimeMessage::selectPart before it is saved. fileToBase64 is checked as a round trip through
 * Base64Decoder.
 */
#include "maildriver/attachment_store.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/tests/temp_dir.h"
#include "maildriver/driver_texts.h"
#include "maildriver/mime/transfer_codecs.h"

namespace ql::mail {
namespace {

using testing::readFile;
using testing::TempDir;

class SequenceRandom final : public RandomSource {
 public:
  double uniform() override {
    next_ = (next_ + 0.137) - static_cast<int>(next_ + 0.137);
    return next_;
  }

 private:
  double next_ = 0.5;
};

// Returns the folder's file names sorted, so expectations do not depend on directory order.
std::vector<std::string> filesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Holds three parts. The first is a base64 PDF named by a Content-Type parameter, with a tab in
// its description. The second is a PDF whose identical name comes from Content-Disposition. The
// third is an embedded message/rfc822 mail.
const char kTwoReports[] =
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: application/pdf; name=\"bericht.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Description: Erster\tBericht\r\nContent-ID: <a%40b>\r\n\r\nJVBERi0x\r\n"
    "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"bericht.pdf\"\r\n\r\nzweiter\r\n"
    "--b\r\nContent-Type: message/rfc822\r\n\r\nFrom: Hans Meier <h@example.org>\r\nSubject: Re: Wort\r\n\r\nInnen\r\n"
    "--b--\r\n";

class AttachmentStoreTest : public ::testing::Test {
 protected:
  TempDir attach, temp;
  InfoBlock info;
  SequenceRandom random;
  // Short-name function: the first three characters after the last slash plus "~1", so a path
  // ending in bericht.pdf gives "ber~1" in the Attach and AttachEx lines.
  AttachmentStore store{attach.dir(), temp.dir(), info, random, [](const std::string& p) {
                          return p.substr(p.rfind('/') + 1, 3) + "~1";
                        }};
};

TEST_F(AttachmentStoreTest, SavesPartsUnderUniqueNamesWithInfoLines) {
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes(kTwoReports));
  ASSERT_TRUE(msg.selectPart(1));
  ASSERT_TRUE(store.saveAttachment(msg, "bericht.pdf", "Erster\tBericht", "a@b"));
  ASSERT_TRUE(msg.selectPart(2));
  ASSERT_TRUE(store.saveAttachment(msg, "bericht.pdf", "", ""));

  // The same asked name twice: the second file gets "-1" before the extension.
  EXPECT_EQ(readFile(attach.file("bericht.pdf")), "%PDF-1");
  EXPECT_EQ(readFile(attach.file("bericht-1.pdf")), "zweiter");
  // Each part gives three lines. Attach holds the short name, the description with its tab turned
  // into a space, the stored name, and the asked name only when it differs. AttachEx and Attach32
  // repeat these in other orders; Attach32 adds 0 for an ordinary attachment and ends with the
  // content id.
  EXPECT_EQ(info.text(),
            "Attach=ber~1\tErster Bericht\tbericht.pdf\t\r\n"
            "AttachEx=,ber~1,bericht.pdf,\r\n"
            "Attach32=bericht.pdf\t\tErster Bericht\t0\ta@b\r\n"
            "Attach=ber~1\t\tbericht-1.pdf\tbericht.pdf\r\n"
            "AttachEx=bericht.pdf,ber~1,bericht-1.pdf,\r\n"
            "Attach32=bericht-1.pdf\tbericht.pdf\t\t0\t\r\n");
  EXPECT_TRUE(store.hasAttachments());
  EXPECT_EQ(store.writtenFiles().size(), 2u);
}

TEST_F(AttachmentStoreTest, SavesEmbeddedMailsNamedAfterSenderAndSubject) {
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes(kTwoReports));
  ASSERT_TRUE(msg.selectPart(3));
  // An embedded mail is named from the sender's display name and the subject, with the subject's
  // colon dropped.
  ASSERT_TRUE(store.saveEmbeddedMail(msg, "weitergeleitet", "id"));
  EXPECT_EQ(filesIn(attach), std::vector<std::string>{"Hans Meier - Re Wort.msg"});  // no scratch file left
  EXPECT_EQ(readFile(attach.file("Hans Meier - Re Wort.msg")),
            "From: Hans Meier <h@example.org>\r\nSubject: Re: Wort\r\n\r\nInnen");
  // Attach32 marks an embedded mail with 1 in its fourth field.
  EXPECT_NE(info.text().find("Attach32=Hans Meier - Re Wort.msg\t\tweitergeleitet\t1\tid\r\n"), std::string::npos);
}

TEST_F(AttachmentStoreTest, TakesUuencodedFilesOutOfATextBody) {
  std::string body =
      "Hallo\r\nbegin 644 cat.txt\r\n#0V%T\r\n`\r\n\r\nend\r\nMitte\r\n"
      "begin 6x4 kaputt.dat\r\nxyz\r\n\r\nend\r\n"
      "Text begin 644 auch.txt\r\n\r\nend\r\n"         // not at a line start
      "begin 644 bleibt.txt\r\n#0V%T\r\n`\r\nend\r\n";  // no empty line before "end"
  // A decodable block running from "begin" through "end" is cut out, but the line break after
  // "end" stays. Blocks that do not start a line, or that lack the empty line before "end", stay
  // in the text.
  ASSERT_TRUE(store.takeOutUuencodedFiles(body, ""));
  EXPECT_EQ(body,
            "Hallo\r\n\r\nMitte\r\n\r\n"
            "Text begin 644 auch.txt\r\n\r\nend\r\n"
            "begin 644 bleibt.txt\r\n#0V%T\r\n`\r\nend\r\n");
  EXPECT_EQ(readFile(attach.file("cat.txt")), "Cat");
  // Not decodable: kept as text with the extension uue.
  EXPECT_EQ(readFile(attach.file("kaputt.uue")), "begin 6x4 kaputt.dat\r\nxyz\r\n\r\nend\r\n");
  // Only the two recognised blocks produced files.
  EXPECT_EQ(filesIn(attach), (std::vector<std::string>{"cat.txt", "kaputt.uue"}));
}

TEST_F(AttachmentStoreTest, AFailedRunTakesItsFilesBack) {
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes(kTwoReports));
  ASSERT_TRUE(msg.selectPart(1));
  ASSERT_TRUE(store.saveAttachment(msg, "a.pdf", "", ""));
  ASSERT_TRUE(msg.selectPart(3));
  ASSERT_TRUE(store.saveEmbeddedMail(msg, "", ""));
  EXPECT_EQ(filesIn(attach).size(), 2u);
  // Removes both the ordinary attachment and the embedded mail file written in this run.
  store.deleteWrittenFiles();
  EXPECT_TRUE(filesIn(attach).empty());
}

// Names handed out during one run are remembered, so that many parts of one name cost one
// existence probe each, while the names stay the first free ones.
TEST(AttachmentStore, UniqueNamesResumeWhereTheLastSearchEnded) {
  struct Case {
    std::vector<std::string> existing;
    std::vector<std::string> asked;
    std::vector<std::string> expected;
  };
  // Second case: a-2.bin exists, so the third a.bin skips it and becomes a-3.bin. Fifth case: the
  // suffix is added to the asked stem, so a-1.bin asked again becomes a-1-2.bin, because a-1-1.bin
  // exists.
  const Case cases[] = {
      {{"a.bin", "a-1.bin"}, {"a.bin", "a.bin", "a.bin"}, {"a-2.bin", "a-3.bin", "a-4.bin"}},
      {{"a-2.bin"}, {"a.bin", "a.bin", "a.bin", "a.bin"}, {"a.bin", "a-1.bin", "a-3.bin", "a-4.bin"}},
      {{}, {"a-1.bin", "a.bin", "a.bin", "a.bin"}, {"a-1.bin", "a.bin", "a-2.bin", "a-3.bin"}},
      {{"README-1"}, {"README", "README", "b.txt", "README", "b.txt"}, {"README", "README-2", "b.txt", "README-3", "b-1.txt"}},
      {{"a-1-1.bin"}, {"a.bin", "a.bin", "a-1.bin", "a-1.bin"}, {"a.bin", "a-1.bin", "a-1-2.bin", "a-1-3.bin"}},
  };
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes("Subject: x\r\n\r\nText"));
  for (const auto& c : cases) {
    TempDir attach, temp;
    for (const auto& name : c.existing) attach.write(name, "alt");
    InfoBlock info;
    SequenceRandom random;
    // No short-name function; the last argument is the existence probe each candidate name is
    // tested with.
    AttachmentStore store(attach.dir(), temp.dir(), info, random, {}, [](const std::string& p) { return fileExists(p); });
    std::vector<std::string> names;
    for (const auto& name : c.asked) {
      EXPECT_TRUE(store.saveAttachment(msg, name, "", ""));
      names.push_back(store.lastFileName());
    }
    EXPECT_EQ(names, c.expected) << c.asked.front();
  }

  // Counts the probes needed to save one name many times into an empty folder; the k-th save must
  // give a-(k-1).bin.
  auto probesFor = [&](int parts) {
    TempDir attach, temp;
    InfoBlock info;
    SequenceRandom random;
    int probes = 0;
    AttachmentStore store(attach.dir(), temp.dir(), info, random, {}, [&](const std::string& p) {
      ++probes;
      return fileExists(p);
    });
    for (int i = 0; i < parts; ++i) EXPECT_TRUE(store.saveAttachment(msg, "a.bin", "", ""));
    EXPECT_EQ(store.lastFileName(), "a-" + std::to_string(parts - 1) + ".bin");
    return probes;
  };
  const int few = probesFor(50), many = probesFor(400);
  EXPECT_LE(few, 2 * 50);
  EXPECT_LE(many, 2 * 400);
  EXPECT_LE(many, 10 * few);  // 8 times the parts; the whole search each time would cost 64 times
}

TEST(AttachmentStore, ReportsAFailedExtraction) {
  TempDir temp;
  InfoBlock info;
  SequenceRandom random;
  // The attachment folder is a subfolder that is never created, so writing the part fails.
  AttachmentStore store(temp.dir() + "fehlt/", temp.dir(), info, random);
  MimeMessage msg;
  ASSERT_TRUE(msg.importBytes("Subject: x\r\n\r\nText"));
  EXPECT_FALSE(store.saveAttachment(msg, "a.txt", "", ""));
  // The error joins the store's failure text with the message's detail; the next check shows the
  // detail follows on a new line inside a parenthesis.
  EXPECT_EQ(store.lastError(), withDetail(driverText(kTxtSaveAttachmentFailed), msg.lastErrorDetail()));
  EXPECT_EQ(store.lastError().rfind(driverText(kTxtSaveAttachmentFailed) + "\r\n(", 0), 0u);
  // A failed save adds no info line and does not count as an attachment.
  EXPECT_TRUE(info.text().empty());
  EXPECT_FALSE(store.hasAttachments());
}

TEST(FileToBase64, EncodesAFileThatDecodesBack) {
  TempDir dir;
  std::string data;
  // Multiplying by the odd number 31 runs through all 256 byte values in each block of 256 bytes,
  // so every byte value gets encoded.
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 31);
  auto in = dir.write("in.bin", data);
  ASSERT_TRUE(fileToBase64(in, dir.file("out.b64")));
  StringSink sink;
  Base64Decoder dec;
  dec.feed(readFile(dir.file("out.b64")), sink);
  dec.finish(sink);
  EXPECT_EQ(sink.data(), data);
  // A missing input gives false and leaves no output file behind.
  EXPECT_FALSE(fileToBase64(dir.file("fehlt.bin"), dir.file("x.b64")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.b64")));
}

}  // namespace
}  // namespace ql::mail
