/*
 * Tests the pieces that take in a received mail. LineEndNormalizer turns CR, LF or CR LF into one
 * CR LF, even where chunks split them. HeaderCollector finds the header up to the first empty
 * line, and RawMailWriter uses both while it keeps the mail in memory up to a limit or writes it
 * to its file. A file stays only after finish; a writer that goes away unfinished leaves no file
 * behind.
 */
#include "receive/raw_mail_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/tests/temp_dir.h"

namespace ql::receive {
namespace {

// Feeds the chunks in order into one normalizer and ends with finish, as a writer does at a mail's
// end.
std::string normalized(const std::vector<std::string>& chunks) {
  LineEndNormalizer n;
  std::string out;
  for (const auto& c : chunks) n.feed(c, out);
  n.finish(out);
  return out;
}

// "\n\r\n" counts as two line ends, not three. An LF that opens a chunk joins the CR that closed
// the one before, but "a\r" then "\r\nb" stays two line ends.
TEST(LineEnds, EveryKindOfLineEndBecomesOneCrLf) {
  struct Case {
    std::vector<std::string> chunks;
    std::string expected;
  } cases[] = {
      {{"a\r\nb\r\n"}, "a\r\nb\r\n"},
      {{"a\nb\n"}, "a\r\nb\r\n"},
      {{"a\rb\r"}, "a\r\nb\r\n"},
      {{"From: x\n\r\nText\rmore\r\n"}, "From: x\r\n\r\nText\r\nmore\r\n"},  // mixed: no doubled lines
      {{"a\r", "\nb"}, "a\r\nb"},                                            // CR LF split between chunks
      {{"a\r", "\r\nb"}, "a\r\n\r\nb"},
      {{"a\n", "\n"}, "a\r\n\r\n"},
      {{"\r"}, "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalized(c.chunks), c.expected) << c.expected;
}

TEST(LineEnds, HeaderEndsAtTheFirstEmptyLineWhereverTheChunksSplit) {
  const std::string mail = "From: a\r\nSubject: b\r\n\r\nBody\r\n\r\nmore";
  // Every cut from 0 to the full size must give the same header: the lines before the first empty
  // line, with their last CR LF kept and the empty line dropped.
  for (std::size_t cut = 0; cut <= mail.size(); ++cut) {
    HeaderCollector h;
    h.feed(mail.substr(0, cut));
    h.feed(mail.substr(cut));
    ASSERT_TRUE(h.complete()) << cut;
    EXPECT_EQ(h.header(), "From: a\r\nSubject: b\r\n") << cut;
  }
  HeaderCollector none;
  none.feed("\r\nonly a body");
  EXPECT_TRUE(none.complete());
  EXPECT_EQ(none.header(), "");
  HeaderCollector open;
  open.feed("From: a\r\nSubject: b\r\n");
  EXPECT_FALSE(open.complete());
}

// The first writer gets LF line ends and a trailing lone CR, yet its file and header hold only CR
// LF. Opening a file in a missing folder fails at once.
TEST(RawMailWriter, OnlyAFinishedMailStays) {
  ql::testing::TempDir temp;
  const auto& dir = temp.path();
  const std::string kept = (dir / "kept.tmp").string(), dropped = (dir / "dropped.tmp").string();
  {
    RawMailWriter w;
    ASSERT_TRUE(w.open(kept));
    ASSERT_TRUE(w.write("Subject: x\n\nline\r"));
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(w.header().header(), "Subject: x\r\n");
  }
  {
    RawMailWriter w;
    ASSERT_TRUE(w.open(dropped));
    ASSERT_TRUE(w.write("Subject: half a mail\r\n"));
  }  // the transfer broke off
  std::ifstream in(kept, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Subject: x\r\n\r\nline\r\n");
  EXPECT_FALSE(std::filesystem::exists(dropped));
  EXPECT_FALSE(RawMailWriter().open((dir / "no such folder" / "m.tmp").string()));
}

// Within the limit no file is made at all; past it the file holds everything, also what was
// held in memory before; a file that cannot be made then fails the mail.
TEST(RawMailWriter, AMailWithinTheLimitStaysInMemoryAndALongerOneGoesToItsFile) {
  ql::testing::TempDir temp;
  const std::string mail = "Subject: x\r\n\r\n" + std::string(100, 'a') + "\r\n";
  struct Case {
    const char* name;
    std::size_t limit;
    bool folderExists, finishes, inMemory;
  };
  // The limit is inclusive, so a mail exactly as long stays in memory. A limit of 0 always means a
  // file.
  const Case cases[] = {
      {"within the limit", 4096, true, true, true},
      {"exactly the limit", mail.size(), true, true, true},
      {"past the limit", 40, true, true, false},
      {"no limit", 0, true, true, false},
      {"past the limit, no file can be made", 40, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The "missing" folder is never made, so only that case cannot create its file.
    const auto folder = temp.path() / (c.folderExists ? "" : "missing");
    const std::string path = (folder / "m.tmp").string();
    // Earlier cases reuse the same path, so their file is removed first.
    std::filesystem::remove(path);
    RawMailWriter w;
    // With a limit, open does not make the file yet, so a missing folder shows only once the mail
    // passes the limit.
    ASSERT_EQ(w.open(path, c.limit), c.limit > 0 || c.folderExists);
    bool written = true;
    // The 16-byte pieces make the mail cross the limit of 40 partway through. Each write still
    // runs after an earlier one failed, because the write comes before the &&.
    for (std::size_t at = 0; at < mail.size(); at += 16) written = w.write(mail.substr(at, 16)) && written;
    EXPECT_EQ(written && w.finish(), c.finishes);
    if (!c.finishes) continue;
    EXPECT_EQ(w.header().header(), "Subject: x\r\n");
    EXPECT_EQ(w.inMemory(), c.inMemory);
    EXPECT_EQ(std::filesystem::exists(path), !c.inMemory);
    if (c.inMemory) {
      EXPECT_EQ(w.takeBytes(), mail);
    } else {
      std::ifstream in(path, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), mail);
    }
  }
}

}  // namespace
}  // namespace ql::receive
