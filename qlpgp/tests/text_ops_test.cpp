/*
 * Checks the text helpers used around PGP processing: finding the first armoured block, removing
 * clear-signature armour, the 7-bit spelling for PGP2, line wrapping, and the line-end and dot
 * steps applied to files. Inputs use CR LF throughout, the only line end the helpers recognise.
 */
#include <gtest/gtest.h>

#include "qlpgp/text_ops.h"

namespace ql::qlpgp {
namespace {

// A clear-signed sample whose body contains one dash-escaped line, shared by the split and strip
// tests.
const std::string kSigned =
    "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\nHallo\r\n- -- \r\nGruss\r\n"
    "-----BEGIN PGP SIGNATURE-----\r\n\r\nabc=\r\n-----END PGP SIGNATURE-----\r\n";
const std::string kEncrypted = "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA=\r\n-----END PGP MESSAGE-----\r\n";

// The earlier block wins whichever kind it is. Markers count in any case but only on a line of
// their own, and without a complete begin/end pair the whole text becomes the block, which always
// ends in CR LF.
TEST(SplitText, BeforeBlockAfter) {
  struct Row {
    const char* name;
    std::string text, before, block, after;
  } rows[] = {
      {"encrypted in the middle", "Hi\r\n" + kEncrypted + "Bye", "Hi\r\n", kEncrypted, "Bye"},
      {"signed at the start", kSigned + "tail\r\n", "", kSigned, "tail\r\n"},
      {"signed then encrypted: the first", "a\r\n" + kSigned + kEncrypted, "a\r\n", kSigned, kEncrypted},
      {"encrypted then signed", kEncrypted + kSigned, "", kEncrypted, kSigned},
      {"markers in other case", "x\r\n-----begin pgp message-----\r\nQ\r\n-----End PGP Message-----",
       "x\r\n", "-----begin pgp message-----\r\nQ\r\n-----End PGP Message-----\r\n", ""},
      {"no markers: the whole text", "nur Text", "", "nur Text\r\n", ""},
      {"marker not on its own line", "see -----BEGIN PGP MESSAGE-----\r\nx\r\n-----END PGP MESSAGE-----\r\n", "",
       "see -----BEGIN PGP MESSAGE-----\r\nx\r\n-----END PGP MESSAGE-----\r\n", ""},
      {"begin without end", "a\r\n-----BEGIN PGP MESSAGE-----\r\nx", "", "a\r\n-----BEGIN PGP MESSAGE-----\r\nx\r\n",
       ""},
  };
  for (const Row& r : rows) {
    SplitText s = splitText(r.text);
    EXPECT_EQ(s.before, r.before) << r.name;
    EXPECT_EQ(s.block, r.block) << r.name;
    EXPECT_EQ(s.after, r.after) << r.name;
  }
}

// On success the armour, the header and the "- " escapes go, and the text before and after is
// kept. When any part is missing the function returns false and the output equals the input.
TEST(StripClearSigned, SignedTextWithoutArmourAndDashEscapes) {
  std::string out;
  ASSERT_TRUE(stripClearSigned("vor\r\n" + kSigned + "nach", out));
  EXPECT_EQ(out, "vor\r\nHallo\r\n-- \r\nGruss\r\nnach");
  struct Missing {
    const char* name;
    std::string text;
  } rows[] = {
      {"no begin", "Hallo\r\n-----BEGIN PGP SIGNATURE-----\r\nx\r\n-----END PGP SIGNATURE-----\r\n"},
      {"no empty line", "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA1\r\n-----BEGIN PGP SIGNATURE-----\r\n"
                        "-----END PGP SIGNATURE-----\r\n"},
      {"no signature", "-----BEGIN PGP SIGNED MESSAGE-----\r\n\r\nText\r\n"},
      {"no end", "-----BEGIN PGP SIGNED MESSAGE-----\r\n\r\nText\r\n-----BEGIN PGP SIGNATURE-----\r\nabc\r\n"},
  };
  for (const Missing& m : rows) {
    EXPECT_FALSE(stripClearSigned(m.text, out)) << m.name;
    EXPECT_EQ(out, m.text) << m.name;
  }
}

// The listed bytes become two-letter spellings and 128 becomes EUR. Bytes 129 to 160 turn into
// blanks, and higher unlisted bytes drop by 128, so 161 gives 33 and 255 gives 127.
TEST(ConvertForPgp2, SevenBitSpelling) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"Gr\xfc\xdf" "e", "Gruesse"},
      {"\xe4\xc4\xf6\xd6\xfc\xdc\xdf", "aeAeoeOeueUess"},
      {"\x80 5", "EUR 5"},
      {"caf\xe9", "cafi"},                  // 233 - 128 = 105
      {"\x81\x9f\xa0x", "   x"},            // 129 to 160: blanks
      {"\xa1\xff", "!\x7f"},
      {"plain ASCII ~\x7f", "plain ASCII ~\x7f"},
  };
  for (const Row& r : rows) EXPECT_EQ(convertForPgp2(r.in), r.out) << r.in;
}

// A long line breaks at the last blank within width + 1 characters, with blanks around the break
// dropped. A line with no usable blank is cut hard at width, and existing CR LF ends are kept; for
// example " abcdefgh" at width 4 cuts to " abc" because a blank at index 0 is not a break point.
TEST(WrapLines, BreaksAtTheLastBlankThatFits) {
  struct Row {
    const char* name;
    std::string in;
    int width;
    std::string out;
  } rows[] = {
      {"short text stays", "ab cd", 10, "ab cd"},
      {"no wrapping with width 0", "aaaa bbbb cccc", 0, "aaaa bbbb cccc"},
      {"at the blank", "aaaa bbbb cccc", 9, "aaaa bbbb\r\ncccc"},
      {"blank exactly after width", "aaaa bbbb\r\n", 4, "aaaa\r\nbbbb\r\n"},
      {"trailing and leading blanks go", "aa   bb   cc", 5, "aa\r\nbb\r\ncc"},
      {"hard break without blank", "abcdefghij", 4, "abcd\r\nefgh\r\nij"},
      {"leading blank does not count", " abcdefgh", 4, " abc\r\ndefg\r\nh"},
      {"short lines stay", "ab\r\ncdefgh ij\r\nk\r\n", 6, "ab\r\ncdefgh\r\nij\r\nk\r\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(wrapLines(r.in, r.width), r.out) << r.name;
}

// withEmptyLastLine stops once the text ends in one empty line and never adds another, and
// doubleLeadingDots touches only dots that follow a CR LF.
TEST(FileTextSteps, LineEndsAndDots) {
  EXPECT_EQ(withFinalCrLf("a"), "a\r\n");
  EXPECT_EQ(withFinalCrLf("a\r\n"), "a\r\n");
  EXPECT_EQ(withEmptyLastLine("a"), "a\r\n\r\n");
  EXPECT_EQ(withEmptyLastLine("a\r\n"), "a\r\n\r\n");
  EXPECT_EQ(withEmptyLastLine("a\r\n\r\n"), "a\r\n\r\n");
  EXPECT_EQ(doubleLeadingDots("a\r\n.b\r\n..c\r\nd.\r\n"), "a\r\n..b\r\n...c\r\nd.\r\n");
}

}  // namespace
}  // namespace ql::qlpgp
