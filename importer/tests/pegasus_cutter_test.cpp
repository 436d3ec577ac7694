/*
 * Tests PegasusCutter, which skips the folder file's fixed header and splits the rest at each
 * kPegasusSeparator byte, turning lone CR or LF into CR LF. cutCases lists files with their
 * expected mails. One test writes each file to disk and cuts it through cutPegasusFile, checking
 * that consumed never falls and stays within the file size. The other feeds the same bytes to a
 * PegasusCutter in pieces from one byte up to the whole file, and every piece size must give the
 * same mails and a matching mails() count. Further tests check that a sink returning false stops
 * feed and finish, and that a missing file gives false without calling the sink.
 */
#include "importer/pegasus_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/temp_dir.h"

namespace ql::importer {
namespace {

// A one-byte string of the separator, so files can be built by concatenation.
const std::string Z(1, kPegasusSeparator);

// A folder file: the 128-byte header with the folder's name, then the body.
std::string folderFile(const std::string& name, const std::string& body) {
  std::string header = name;
  // resize pads a short name with zero bytes, or cuts a long one, to exactly the header size.
  header.resize(kPegasusHeaderSize, '\0');
  return header + body;
}

// A mail of more than 2048 bytes whose CR LF pairs fall on both sides of the file's 2048-byte
// pieces: the first line ends so that its CR is the last byte of the first piece.
std::string longMail() {
  std::string text = "Subject: lang\r\n\r\n";
  // The header's 128 bytes plus 17 bytes of text plus 1902 'a's fill offsets 0 to 2046, so the CR
  // lands at offset 2047 and its LF opens the second 2048-byte piece.
  text += std::string(2047 - kPegasusHeaderSize - text.size(), 'a') + "\r\n";
  // Forty more lines push the mail well past one piece.
  for (int i = 0; i < 40; ++i) text += "Zeile " + std::to_string(i) + " mit \xe4\xf6\xfc und etwas mehr Text.\r\n";
  return text;
}

struct CutCase {
  const char* name;
  std::string file;
  std::vector<std::string> mails;
};

std::vector<CutCase> cutCases() {
  const std::string m1 = "Subject: eins\r\n\r\nGr\xfc\xdf" "e\r\n", m2 = "Subject: zwei\r\n\r\nzwei\r\n",
                    m3 = "Subject: drei\r\n\r\ndrei\r\n";
  // A file that ends without a separator, or has text after the last one, still yields that text
  // as a final mail. Lone LF or CR becomes CR LF, and a header full of separator bytes is never
  // cut. A file no longer than the header gives no mail.
  return {
      {"three mails each ended by the separator", folderFile("Eingang", m1 + Z + m2 + Z + m3 + Z), {m1, m2, m3}},
      {"text behind the last separator is a mail", folderFile("Eingang", m1 + Z + m2 + Z + m3 + Z + "Subject: vier\r\n"),
       {m1, m2, m3, "Subject: vier\r\n"}},
      {"a file ending without a separator keeps its last mail whole", folderFile("Eingang", m1 + Z + m2),
       {m1, m2}},
      {"LF alone becomes CR LF", folderFile("x", "Subject: a\n\nb\n" + Z), {"Subject: a\r\n\r\nb\r\n"}},
      {"CR alone becomes CR LF", folderFile("x", "Subject: a\r\rb\r" + Z), {"Subject: a\r\n\r\nb\r\n"}},
      // the format has no escape: a byte 26 in a mail ends it, and nothing is lost on either side
      {"a separator inside a mail's text cuts it there", folderFile("x", "Subject: a\r\n\r\nvor" + Z + "nach\r\n" + Z),
       {"Subject: a\r\n\r\nvor", "nach\r\n"}},
      {"a separator between CR and LF", folderFile("x", "a\r" + Z + "\nb" + Z), {"a\r\n", "\r\nb"}},
      {"a mail larger than a piece with CR LF on the piece boundary", folderFile("x", longMail() + Z + m2 + Z),
       {longMail(), m2}},
      {"a mail larger than a piece at the end without separator", folderFile("x", m1 + Z + longMail()),
       {m1, longMail()}},
      {"only the header: an empty folder", folderFile("Leer", ""), {}},
      {"shorter than the header: an empty folder", std::string("Kurz\0\0\0", 7), {}},
      {"an empty file: an empty folder", "", {}},
      {"a header holding separators is no mail", std::string(kPegasusHeaderSize, kPegasusSeparator) + m1, {m1}},
  };
}

TEST(PegasusCutter, FolderFilesReadFromDisk) {
  ql::testing::TempDir dir;
  for (const CutCase& c : cutCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("ordner.pmm", c.file);
    std::vector<std::string> mails;
    std::uint64_t last = 0;
    ASSERT_TRUE(cutPegasusFile(path, [&](const std::string& mail, std::uint64_t consumed) {
      // Consumed may repeat but never fall, and never exceeds the file size.
      EXPECT_GE(consumed, last);
      EXPECT_LE(consumed, c.file.size());
      last = consumed;
      mails.push_back(mail);
      return true;
    }));
    EXPECT_EQ(mails, c.mails);
  }
}

// Any piece size gives the same mails as the file's 2048-byte pieces.
TEST(PegasusCutter, PieceSizesDoNotMatter) {
  for (const CutCase& c : cutCases()) {
    // Size 1 feeds byte by byte, 2048 matches the file reader's pieces, and size()+1 passes the
    // whole file in one feed.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{127}, std::size_t{2048}, c.file.size() + 1}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      std::vector<std::string> mails;
      PegasusCutter cutter(c.file.size(), [&](const std::string& mail, std::uint64_t) {
        mails.push_back(mail);
        return true;
      });
      // For the empty file the loop runs zero times and only finish is called.
      for (std::size_t at = 0; at < c.file.size(); at += piece) ASSERT_TRUE(cutter.feed(std::string_view(c.file).substr(at, piece)));
      ASSERT_TRUE(cutter.finish());
      EXPECT_EQ(mails, c.mails);
      EXPECT_EQ(cutter.mails(), c.mails.size());
    }
  }
}

TEST(PegasusCutter, SinkStopsTheCutting) {
  const std::string file = folderFile("x", "a" + Z + "b" + Z + "c" + Z);
  std::vector<std::string> mails;
  PegasusCutter cutter(file.size(), [&](const std::string& mail, std::uint64_t) {
    mails.push_back(mail);
    // True after "a", false after "b", so "c" is never delivered and feed reports the stop.
    return mails.size() < 2;
  });
  EXPECT_FALSE(cutter.feed(file));
  EXPECT_FALSE(cutter.finish());
  EXPECT_EQ(mails, (std::vector<std::string>{"a", "b"}));
}

TEST(PegasusCutter, MissingFileIsNotRead) {
  ql::testing::TempDir dir;
  int calls = 0;
  // The sink would return true; calls staying 0 shows that no mail was cut from the missing file.
  EXPECT_FALSE(cutPegasusFile(dir.file("fehlt.pmm"), [&](const std::string&, std::uint64_t) { return ++calls > 0; }));
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace ql::importer
