// The texts of the mailbox manager's list and viewers, as tables of cases.
#include <gtest/gtest.h>

#include "base/timetext.h"
#include "receive/mailbox/mailbox_rules.h"

namespace ql::receive::mailbox {
namespace {

// The expected values show integer division by 1024 with a floor of 1 KB for any positive size: 1
// and 1023 bytes both give 1, and 2047 bytes still gives 1. Zero and negative sizes give "?". The
// number is right-aligned in six characters before " KB", and longer numbers overrun that width
// rather than being cut. INT64_MAX / 1024 is 9007199254740991, which is the last case.
TEST(MailboxRules, SizeText) {
  struct Case {
    std::int64_t bytes;
    const char* thousands;
    const char* text;
  };
  const Case cases[] = {
      {-1, ".", "        ?"},
      {0, ".", "        ?"},
      {1, ".", "     1 KB"},
      {1023, ".", "     1 KB"},
      {1024, ".", "     1 KB"},
      {2048, ".", "     2 KB"},
      {2047, ".", "     1 KB"},
      {999 * 1024, ".", "   999 KB"},
      {1000 * 1024, ".", " 1.000 KB"},
      {1234567 * 1024LL, ".", "1.234.567 KB"},
      {1000 * 1024, ",", " 1,000 KB"},
      {1000 * 1024, "", "  1000 KB"},
      // larger than 32 bits: 5 GB
      {5LL * 1024 * 1024 * 1024, ".", "5.242.880 KB"},
      {INT64_MAX, ".", "9.007.199.254.740.991 KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(sizeText(c.bytes, c.thousands), c.text) << c.bytes;
}

// Padding to three characters keeps string order equal to number order up to 999. The loop checks
// pairs stepped by 37 and 53 across that range.
TEST(MailboxRules, NumberTextIsPaddedSoThatTextOrderIsNumberOrder) {
  EXPECT_EQ(numberText(1), "  1");
  EXPECT_EQ(numberText(42), " 42");
  EXPECT_EQ(numberText(999), "999");
  EXPECT_EQ(numberText(1000), "1000");
  for (long a = 1; a < 999; a += 37)
    for (long b = a + 1; b <= 999; b += 53) EXPECT_LT(numberText(a), numberText(b)) << a << " " << b;
}

// Two-digit years map as the cases show: 04 and 79 to 20xx, and 99 to 1999. Missing seconds become
// 00, and the zone and any trailing parenthesised comment are ignored. Month names match in any
// case, in short or full form. A date is rejected if it lacks a time, has a field out of range,
// gives 29 February in a non-leap year, or has a number too long for an integer.
TEST(MailboxRules, DateText) {
  struct Case {
    const char* value;
    const char* text;  // empty: not a date
  };
  const Case cases[] = {
      {"Mon, 5 Jan 04 09:03 +0100", "05.01.2004 09:03:00"},
      {"Tue, 13 Dec 2026 08:30:15 +0000", "13.12.2026 08:30:15"},
      {"13 dec 2026 8:30:15", "13.12.2026 08:30:15"},
      {"Fri, 1 Oct 99 23:59:59 GMT", "01.10.1999 23:59:59"},
      {"Fri, 1 Oct 79 23:59:59 GMT", "01.10.2079 23:59:59"},
      {"1 Oct 7 10:00", "01.10.2007 10:00:00"},
      {"29 Feb 2024 10:00:00", "29.02.2024 10:00:00"},
      {"5 January 2004 09:03:00", "05.01.2004 09:03:00"},
      {"Sat, 3 Mar 2020 10:00:00 +0100 (Janet's PC)", "03.03.2020 10:00:00"},
      // no real date
      {"", ""},
      {"gestern", ""},
      {"Janet, 5 2004 10:00:00", ""},
      {"99 Jan 2004 10:00:00", ""},
      {"5 Jan 2004 77:00:00", ""},
      {"5 Jan 2004 10:61:00", ""},
      {"5 Jan 2004 10:00:99", ""},
      {"29 Feb 2023 10:00:00", ""},
      {"0 Jan 2004 10:00:00", ""},
      {"5 Jan 2004", ""},
      {"5 Jan 99999999999999999999 10:00:00", ""},
      {"99999999999999999999 Jan 2004 10:00:00", ""},
      {"5 Jan 2004 99999999999999:00:00", ""},
  };
  for (const auto& c : cases) {
    auto d = parseMailDate(c.value);
    // A date that does not parse is compared as an empty string.
    EXPECT_EQ(d ? logTimeText(*d) : std::string(), c.text) << c.value;
  }
}

// As the cases show, characters such as colon, quotes, slash, backslash, pipe, star and question
// mark become blanks. Runs of blanks collapse and the ends are trimmed. Subject and sender are
// joined by " - ", so two empty inputs still give "-".
TEST(MailboxRules, ProposedSaveName) {
  struct Case {
    const char* subject;
    const char* from;
    const char* name;
  };
  const Case cases[] = {
      {"Hallo", "Anna <anna@example.test>", "Hallo - Anna anna@example.test"},
      {"Re: \"Preise\" 3/4?", "a\\b", "Re Preise 3 4 - a b"},
      {"  viele   Blanks\t", "x|y*z", "viele Blanks - x y z"},
      {"", "", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(proposedSaveName(c.subject, c.from), c.name) << c.subject;
  // A long subject is cut so that the whole name stays within 180 characters.
  EXPECT_LE(proposedSaveName(std::string(500, 'a'), "b").size(), 180u);
}

TEST(MailboxRules, HeaderRtfEscapesWhatTheServerSent) {
  // The literal holds UTF-8 bytes for a non-ASCII letter, which the expected RTF writes as one \'
  // hex escape per byte. The line without a colon is dropped, and the empty X-Leer value still
  // gets its own line.
  const std::string rtf = headerRtf("Subject: {\\b0 \\par}\r\nFrom: Jörg\r\nkein Doppelpunkt\r\nX-Leer:\r\n");
  EXPECT_EQ(rtf,
            "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fnil MS Sans Serif;}}\\pard\\plain\\f0\\fs20\r\n"
            "\\b-1 Subject:\\b0  \\{\\\\b0 \\\\par\\}\\par \r\n"
            "\\b-1 From:\\b0  J\\'c3\\'b6rg\\par \r\n"
            "\\b-1 X-Leer:\\b0  \\par \r\n"
            "}");
  // Whatever a header holds, the braces of the document stay balanced.
  for (const char* hostile : {"A: }}}}", "B: {{{{", "C: \\", "D: \\rtf1{\\*\\x}"}) {
    const std::string r = headerRtf(hostile);
    int depth = 0;
    // A backslash skips the character after it, so escaped braces do not count. The depth may
    // never drop below zero and must end at zero.
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i] == '\\') {
        ++i;
        continue;
      }
      depth += r[i] == '{' ? 1 : r[i] == '}' ? -1 : 0;
      ASSERT_GE(depth, 0) << hostile;
    }
    EXPECT_EQ(depth, 0) << hostile;
  }
}

TEST(MailboxRules, TopAnswerSplitsHeaderAndBody) {
  struct Case {
    const char* raw;
    const char* body;
    int lines;
    const char* subject;
  };
  // A string literal is split before "e" because e is a hex digit and would otherwise extend the
  // \x escape.
  const Case cases[] = {
      {"Subject: Hallo\r\n\r\nZeile 1\r\nZeile 2\r\n\r\n\r\n", "Zeile 1\r\nZeile 2", 2, "Hallo"},
      {"Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=\n\nEins\nZwei\nDrei\n", "Eins\r\nZwei\r\nDrei", 3, "Gr\xfc\xdf" "e"},
      {"Subject: leer\r\n\r\n", "", 0, "leer"},
      {"Subject: nur\r\n", "", 0, "nur"},
      {"Subject: a\r\n folded\r\n\r\nx", "x", 1, "a folded"},
  };
  for (const auto& c : cases) {
    const TopAnswer a = splitTopAnswer(c.raw);
    EXPECT_EQ(a.body, c.body) << c.raw;
    EXPECT_EQ(a.lines, c.lines) << c.raw;
    EXPECT_NE(a.header.find(std::string("Subject: ") + c.subject + "\r\n"), std::string::npos) << a.header;
  }
}

TEST(MailboxRules, FirstLinesOfATextPartAreDecoded) {
  struct Case {
    const char* header;
    const char* body;
    const char* shown;
  };
  // Quoted-printable is decoded only when its header says so. A soft line break made of a trailing
  // "=" and a line end is removed, and UTF-8 text is converted to single bytes. Without a header,
  // or for a multipart body, the text is shown unchanged.
  const Case cases[] = {
      {"Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n",
       "Gr=FC=DFe aus K=F6ln=\r\n!", "Gr\xfc\xdf" "e aus K\xf6ln!"},
      {"Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: Quoted-Printable\r\n", "K=C3=B6ln",
       "K\xf6ln"},
      {"Content-Type: text/plain; charset=utf-8\r\n", "K\xc3\xb6ln", "K\xf6ln"},
      {"", "a=3Db", "a=3Db"},
      {"Content-Type: multipart/mixed; boundary=x\r\n", "--x\r\nGr=FC=DFe", "--x\r\nGr=FC=DFe"},
  };
  for (const auto& c : cases) EXPECT_EQ(readableFirstLines(c.header, c.body), c.shown) << c.body;
}

TEST(MailboxRules, LineCounts) {
  EXPECT_EQ(lineEntryCaption(20), "&20 Zeilen");
  struct Case {
    const char* typed;
    int count;  // 0: nothing
  };
  // Only whole numbers from 1 to 999 are accepted, with surrounding blanks trimmed. value_or(0)
  // turns every rejected input into the expected 0.
  const Case cases[] = {{"1", 1}, {"999", 999}, {" 20 ", 20}, {"0", 0}, {"1000", 0}, {"", 0}, {"-5", 0}, {"1a", 0}};
  for (const auto& c : cases) EXPECT_EQ(lineCountOf(c.typed).value_or(0), c.count) << c.typed;
}

}  // namespace
}  // namespace ql::receive::mailbox
