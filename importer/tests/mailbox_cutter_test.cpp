/*
 * Tests the line-based mailbox splitter. isSeparator is checked one line at a time under both
 * SeparatorRule kinds. MailboxCutter is then fed each source in pieces of several sizes, and every
 * size must give the same mails, with separator lines dropped and every line end rewritten as CR
 * LF. A sink that returns false must stop both feed and finish, and the consumed count passed to
 * the sink must rise and end at the source size. cutMailboxFile must read a large file whole and
 * return false for a missing one.
 */
#include "importer/mailbox_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/temp_dir.h"

namespace ql::importer {
namespace {

// One table row: a single line, the rule it is judged by, and whether that rule must treat it as a
// separator.
struct SeparatorCase {
  const char* line;
  SeparatorRule rule;
  bool separates;
};

TEST(MailboxSeparator, NetscapeAndUnixRules) {
  // Under Netscape only "From - " followed by exactly the date shape counts, so a trailing zone, a
  // short year, a colon or a lower-case "from" is rejected. Under Unix an address with a date
  // after it counts even with extra blanks before the weekday, but a name without '@', a trailing
  // zone, a colon or a quoting '>' is rejected.
  const SeparatorCase cases[] = {
      {"From - Mon Jan 05 12:34:56 2004", SeparatorRule::Netscape, true},
      {"From - Mon Jan 05 12:34:56 2004 +0100", SeparatorRule::Netscape, false},
      {"From - Mon Jan 05 12:34:56 200", SeparatorRule::Netscape, false},
      {"From: Mon Jan 05 12:34:56 2004", SeparatorRule::Netscape, false},
      {"from - Mon Jan 05 12:34:56 2004", SeparatorRule::Netscape, false},
      {"From anna@example.org Mon Jan  5 12:34:56 2004", SeparatorRule::Unix, true},
      {"From anna@example.org    Mon Jan 15 12:34:56 2004", SeparatorRule::Unix, true},
      {"From anna Mon Jan  5 12:34:56 2004", SeparatorRule::Unix, false},
      {"From anna@example.org Mon Jan  5 12:34:56 2004 +0100", SeparatorRule::Unix, false},
      {"From anna@example.org", SeparatorRule::Unix, false},
      {"From: anna@example.org Mon Jan  5 12:34:56 2004", SeparatorRule::Unix, false},
      {">From anna@example.org Mon Jan  5 12:34:56 2004", SeparatorRule::Unix, false},
      {"From here on, anna@example.org writes on Mon", SeparatorRule::Unix, false},
      {"From - Mon Jan 05 12:34:56 2004", SeparatorRule::Unix, false},
  };
  // Streaming the line into the failure message names the failing row, since all rows share one
  // assertion.
  for (const auto& c : cases) EXPECT_EQ(isSeparator(c.line, c.rule), c.separates) << c.line;
}

// Slices the source into pieces of `piece` bytes, and substr shortens the last one. Each piece
// goes through feed, then finish. The sink checks that consumed never exceeds the size given to
// the constructor, and returns true so cutting goes on.
std::vector<std::string> cut(const std::string& source, SeparatorRule rule, bool anyLineEnd, size_t piece) {
  std::vector<std::string> mails;
  MailboxCutter cutter(rule, anyLineEnd, source.size(), [&](const std::string& mail, std::uint64_t consumed) {
    EXPECT_LE(consumed, source.size());
    mails.push_back(mail);
    return true;
  });
  for (size_t i = 0; i < source.size(); i += piece) cutter.feed(std::string_view(source).substr(i, piece));
  // finish delivers the mail still buffered after the last feed; without it the last mail of every
  // case would be missing.
  cutter.finish();
  return mails;
}

const char* const kSep = "From anna@example.org Mon Jan  5 12:34:56 2004";

struct CutCase {
  const char* name;
  std::string source;
  bool anyLineEnd;
  std::vector<std::string> mails;
};

TEST(MailboxCutter, CutsWholeMailsWithEveryLineEndAndPieceSize) {
  const std::string s = kSep;
  // Edge rules fixed here: an empty source still gives one empty mail, and text before the first
  // separator is a mail of its own. A separator as the last line adds no empty mail, but two
  // separators in a row do.
  const CutCase cases[] = {
      {"empty source gives one empty mail", "", true, {""}},
      {"no separator at all", "A: 1\n\nbody\n", true, {"A: 1\r\n\r\nbody\r\n"}},
      {"three mails", s + "\nA: 1\n\nx\n" + s + "\nA: 2\n\ny\n" + s + "\nA: 3\n", true,
       {"A: 1\r\n\r\nx\r\n", "A: 2\r\n\r\ny\r\n", "A: 3\r\n"}},
      {"text before the first separator is a mail", "junk\n" + s + "\nA: 1\n", true, {"junk\r\n", "A: 1\r\n"}},
      {"CR only", s + "\rA: 1\r\rx\r" + s + "\rA: 2\r", true, {"A: 1\r\n\r\nx\r\n", "A: 2\r\n"}},
      {"CR LF", s + "\r\nA: 1\r\n\r\nx\r\n" + s + "\r\nA: 2\r\n", true, {"A: 1\r\n\r\nx\r\n", "A: 2\r\n"}},
      {"mixed line ends", s + "\nA: 1\r\n\rx\n" + s + "\rA: 2", true, {"A: 1\r\n\r\nx\r\n", "A: 2\r\n"}},
      {"last mail without line end", s + "\nA: 1\n" + s + "\nA: 2\n\nlast", true, {"A: 1\r\n", "A: 2\r\n\r\nlast\r\n"}},
      {"quoted and unquoted From lines in a body stay",
       s + "\nA: 1\n\n>From anna@example.org Mon Jan  5 12:34:56 2004\nFrom here on\n", true,
       {"A: 1\r\n\r\n>From anna@example.org Mon Jan  5 12:34:56 2004\r\nFrom here on\r\n"}},
      {"a separator as last line cuts nothing more", s + "\nA: 1\n" + s + "\n", true, {"A: 1\r\n"}},
      {"two separators in a row give an empty mail", s + "\nA: 1\n" + s + "\n" + s + "\nA: 2\n", true,
       {"A: 1\r\n", "", "A: 2\r\n"}},
      {"a lone CR stays inside a line when only LF ends lines", "a\rb\r\nc\n", false, {"a\rb\r\nc\r\n"}},
  };
  for (const auto& c : cases) {
    // Piece size 1 splits every CR LF pair across two feeds, while 4096 passes each source in one
    // feed. Equal results show that line ends are found the same way whatever the piece
    // boundaries.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}}) {
      // anyLineEnd decides whether a lone CR ends a line: with false, "a\rb" stays one line and
      // only its LF-ended lines get CR LF.
      EXPECT_EQ(cut(c.source, SeparatorRule::Unix, c.anyLineEnd, piece), c.mails) << c.name << ", pieces of " << piece;
    }
  }
}

// Under the Netscape rule a Unix-style From line inside a mail is ordinary text and stays in the
// first mail; only the "From - " lines cut.
TEST(MailboxCutter, NetscapeFilesCutAtTheirOwnSeparator) {
  std::string source = "From - Mon Jan 05 12:34:56 2004\r\nA: 1\r\n" + std::string(kSep) +
                       "\r\nFrom - Mon Jan 05 12:34:56 2004\r\nA: 2\r\n";
  std::vector<std::string> expected = {"A: 1\r\n" + std::string(kSep) + "\r\n", "A: 2\r\n"};
  EXPECT_EQ(cut(source, SeparatorRule::Netscape, false, 3), expected);
}

// The sink returns true after the first mail (size 1 < 2) and false after the second, so the third
// mail is never delivered.
TEST(MailboxCutter, SinkStopsTheCuttingAndProgressReachesTheSize) {
  std::string s = kSep;
  std::string source = s + "\nA: 1\n" + s + "\nA: 2\n" + s + "\nA: 3\n";
  std::vector<std::uint64_t> progress;
  MailboxCutter cutter(SeparatorRule::Unix, true, source.size(), [&](const std::string&, std::uint64_t consumed) {
    progress.push_back(consumed);
    return progress.size() < 2;
  });
  EXPECT_FALSE(cutter.feed(source));
  // After a stop, finish also reports false and calls the sink no more, which keeps progress at
  // two entries.
  EXPECT_FALSE(cutter.finish());
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_LT(progress[0], progress[1]);

  // every line counts two line-end bytes, capped at the size: LF files reach the size early
  std::vector<std::uint64_t> all;
  MailboxCutter counting(SeparatorRule::Unix, true, source.size(), [&](const std::string&, std::uint64_t consumed) {
    all.push_back(consumed);
    return true;
  });
  counting.feed(source);
  counting.finish();
  ASSERT_EQ(all.size(), 3u);
  // Three reports whose last is exactly source.size(): the cap stops the two-bytes-per-line count
  // from running past the real size.
  EXPECT_EQ(all.back(), source.size());
}

TEST(MailboxCutter, FilesAreReadWholeAndMissingOnesReported) {
  ql::testing::TempDir dir;
  std::string body(200000, 'x');
  // A 200000-byte body makes the first mail far larger than the second, and it must still arrive
  // as one string.
  std::string path = dir.write("big.mbox", std::string(kSep) + "\r\nA: 1\r\n\r\n" + body + "\r\n" + kSep + "\r\nA: 2\r\n");
  std::vector<std::string> mails;
  ASSERT_TRUE(cutMailboxFile(path, SeparatorRule::Unix, true, [&](const std::string& m, std::uint64_t) {
    mails.push_back(m);
    return true;
  }));
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0], "A: 1\r\n\r\n" + body + "\r\n");
  EXPECT_EQ(mails[1], "A: 2\r\n");
  // A missing file makes cutMailboxFile return false; its sink is never needed.
  EXPECT_FALSE(cutMailboxFile(dir.file("fehlt.mbox"), SeparatorRule::Unix, true,
                              [](const std::string&, std::uint64_t) { return true; }));
}

}  // namespace
}  // namespace ql::importer
