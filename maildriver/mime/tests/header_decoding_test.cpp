#include <gtest/gtest.h>

#include "base/tests/temp_dir.h"
#include "maildriver/mime/encoded_words.h"
#include "maildriver/mime/header_text.h"
#include "maildriver/mime/mail_date.h"
#include "maildriver/mime/text_decoding.h"

namespace ql::mail {
namespace {

struct Pair {
  std::string input;
  std::string expected;
};

TEST(EncodedWords, DecodeValues) {
  const Pair cases[] = {
      {"=?ISO-8859-1?Q?Gr=FC=DFe?=", "Gr\xfc\xdf" "e"},
      {"=?iso-8859-1?q?ein_Wort?=", "ein Wort"},
      {"=?iso-8859-1?Q?a=5Fb_c?=", "a_b c"},                   // an escaped underscore stays one
      {"=?x?Q?Gr=fc=dfe?=", "Gr\xfc\xdf" "e"},                 // lower-case hex
      {"=?x?Q?a=?= =?x?Q?=4?=", "a==4"},                       // "=" without hex digits stays
      {"=?x?Q?eins?=   =?x?Q?zwei?=", "einszwei"},             // blanks between words vanish
      {"Re: =?x?Q?Hallo?= Welt", "Re: Hallo Welt"},            // other text stays
      {"=?utf-8?B?SGFsbG8=?=", "Hallo"},
      {"=?x?b?SGFsbG8?=", "Hallo"},                            // padding left out
      {"=?x?B?SGF sbG8=?= =?x?Q?ok?=", "=?x?B?SGF sbG8=?= ok"},  // undecodable word stays
      {"=?x?X?abc?= =?x?Q?d?=", "=?x?X?abc?= =?x?Q?d?="},      // unknown coding ends the search
      {"=?x?Q?=3D=3Fx=3FQ=3Fy=3F=3D?=", "=?x?Q?y?="},          // decoded text is not decoded again
      {"=?x?Q?_?= Text", " Text"},                             // a blank-only word is dropped
  };
  for (const auto& c : cases) EXPECT_EQ(decodeEncodedWordsInValue(c.input), c.expected) << c.input;
}

TEST(EncodedWords, UndecodableWordsNeverStallTheDecoder) {
  // Each of these once could keep the search at the same place; the call must come back.
  const char* cases[] = {"=?x?B?" "?=", "=?x?B?=?=", "=?x?B?A?=", "=?x?B?A?=?x?B?A?=", "=?=?B?x?=",
                         "=?x?B?A?==?x?B?A?==?x?B?A?=", "=?" "?B?A?= =?x?B?A?="};
  for (const char* c : cases) {
    std::string out = decodeEncodedWordsInValue(c);
    EXPECT_LE(out.size(), std::string_view(c).size()) << c;
  }
  EXPECT_EQ(decodeEncodedWordsInValue("=?x?B?A?= =?x?Q?b?="), "=?x?B?A?= b");
}

TEST(EncodedWords, HeaderTextIsRewrittenLineByLineOnlyWhenEncoded) {
  const std::string plain = "Subject:  a  b \r\nX-Odd:x\r\n";
  EXPECT_EQ(decodeEncodedWords(plain), plain);  // byte for byte
  EXPECT_EQ(decodeEncodedWords("Subject:   =?x?Q?a?=  \r\n\r\nohne Doppelpunkt\r\n To :  b \r\n"),
            "Subject: a\r\nohne Doppelpunkt\r\nTo: b\r\n");
  EXPECT_TRUE(looksEncoded("x =?a?Q?b?= y"));
  EXPECT_FALSE(looksEncoded("=?a?Q?b"));
  EXPECT_FALSE(looksEncoded("=?ab?= ?="));
}

TEST(HeaderText, PreparesUnfoldedTabFreeDecodedLines) {
  const Pair cases[] = {
      {"Subject: a\r\n b\r\n\tc\r\nTo: x\r\n", "Subject: a b c\r\nTo: x\r\n"},
      {"X:\ta\tb\r\n", "X: a b\r\n"},
      {"Subject: =?x?Q?a?=\r\n =?x?Q?b?=\r\nTo: y\r\n", "Subject: ab\r\nTo: y\r\n"},
      {"To: x\r\ndangling", "To: x\r\n"},  // text behind the last CR LF is dropped
      {"  Leading: blanks\r\n", "Leading: blanks\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(prepareHeaderText(c.input), c.expected) << c.input;
}

TEST(HeaderText, ReadsTheHeaderOfAMessageFile) {
  testing::TempDir dir;
  auto path = dir.write("m.eml", "Subject: =?iso-8859-1?Q?Gr=FC=DFe?=\nFrom: a\n  b\n\nBody: no header\n");
  EXPECT_EQ(readMessageHeader(path), "Subject: Gr\xfc\xdf" "e\r\nFrom: a b\r\n");
  EXPECT_EQ(readMessageHeader(dir.file("missing.eml")), std::nullopt);
}

TEST(HeaderText, FindsTheFirstValueOfANameAtALineStart) {
  const std::string text = "X-Subject: nein\r\nsubject:\t  ja\r\nSubject: zweites\r\nTo:\r\n";
  EXPECT_EQ(headerValue(text, "Subject"), "ja");
  EXPECT_EQ(headerValue(text, "X-SUBJECT"), "nein");
  EXPECT_EQ(headerValue(text, "To"), "");
  EXPECT_EQ(headerValue(text, "From"), "");
  EXPECT_EQ(headerValue("Subject: ohne Zeilenende", "Subject"), "ohne Zeilenende");
}

class FixedClock final : public Clock {
 public:
  LocalTime now() const override { return {2024, 5, 6, 7, 8, 9}; }
};

TEST(MailDate, DateValuesBecomeFourteenDigits) {
  const FixedClock clock;
  const std::int64_t now = 20240506070809;
  struct DateCase {
    const char* value;
    std::int64_t expected;
  };
  const DateCase cases[] = {
      {"Tue, 2 Dec 03 9:05:07 +0100", 20031202090507},
      {"1 Jan 99 00:00", 19990101000000},
      {"Mon, 15 AUG 2005 15:52:01 +0000", 20050815155201},
      {"3 Mar 2001", 20010303000000},                   // no time
      {"5 May 7 10:00", 20070505100000},                // one-digit year
      {"12 Feb 79 23:59:59", 20790212235959},           // two digits below 80
      {"kein Monat 12:00", now},
      {"", now},
      {"1 Jan 92233 10:00:00", 922330101100000},        // five-digit year that still fits
      {"1 Dec 92234 10:00:00", now},                    // would overflow the currency value
      {"1 Jan 99999999999999999999 10:00:00", now},
      {"1 Jan 2001 99999999999999:00", now},
  };
  for (const auto& c : cases) EXPECT_EQ(dateNumber(c.value, clock), c.expected) << c.value;
  EXPECT_EQ(timeNumber(clock.now()), now);
}

TEST(MailDate, ImpossibleDatesGiveTheCurrentTime) {
  const FixedClock clock;
  const std::int64_t now = 20240506070809;
  struct DateCase {
    const char* value;
    std::int64_t expected;
  };
  const DateCase cases[] = {
      {"Jan", now},                                // day 0
      {"45 Jan 2020 99:99", now},
      {"0 Mar 2020 10:00", now},
      {"32 Dec 2020 10:00", now},
      {"31 Apr 2020 10:00", now},
      {"29 Feb 2021 10:00", now},
      {"29 Feb 2020 10:00", 20200229100000},       // leap year
      {"29 Feb 2000 10:00", 20000229100000},
      {"29 Feb 1900 10:00", now},
      {"1 Jan 2020 24:00", now},
      {"1 Jan 2020 23:60", now},
      {"1 Jan 2020 23:59:60", now},
      {"31 Dec 1999 23:59:59", 19991231235959},
      {"1 Jan 0000 10:00", now},                   // there is no year 0
      {"1 Jan 0 10:00", 20000101100000},           // a one-digit year 0 is 2000
  };
  for (const auto& c : cases) EXPECT_EQ(dateNumber(c.value, clock), c.expected) << c.value;
}

TEST(TextDecoding, PercentDecodesContentIds) {
  const Pair cases[] = {
      {"a+b", "a b"},
      {"%41%62c", "Abc"},
      {"%4G", std::string("\x04", 1)},   // value of the leading hex digits
      {"%G4", std::string("\0", 1)},     // none: 0
      {"abc%4", "abc4"},                 // "%" with one character behind it is dropped
      {"abc%", "abc"},
      {"   ", "   "},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.input), c.expected) << c.input;
  EXPECT_EQ(contentIdOf("  <part1%40example.org> "), "part1@example.org");
  EXPECT_EQ(contentIdOf("<<x>>"), "<x>");
}

TEST(TextDecoding, Utf8BecomesCodePage1252) {
  const Pair cases[] = {
      {"\xc3\xa4", "\xe4"},                     // ä
      {"\xe2\x82\xac", "\x80"},                 // euro sign
      {"\xc2\xa7 \xc2\xb0 \xc2\xab \xc2\xa0", "\xa7 \xb0 \xab \xa0"},  // lead byte C2: §, °, «, NBSP
      {"\xc5\x93\xe2\x80\x9e", "\x9c\x84"},     // œ and „ outside Latin-1
      {"\xf0\x9f\x98\x80", "?"},                // no 1252 character
      {"A", "A"},
      {"\xe4", "\xe4"},                         // a single byte stays that byte
      {"\xc3\x41", "\xc3" "A"},                 // continuation byte checked
      {"\xe2\x82", "\xe2\x82"},                 // cut off at the end
      {std::string("a\x01\tb\r\n\0", 7), "a\xff\tb\r\n\xff"},  // control characters
  };
  for (const auto& c : cases) EXPECT_EQ(utf8TextToAnsi(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace ql::mail
