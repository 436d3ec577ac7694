#include "base/ansi.h"

#include <gtest/gtest.h>

namespace {

TEST(Ansi, GermanAndWindowsOnlyCharactersMapBothWays) {
  struct Case { const char* utf8; const char* ansi; };
  const Case cases[] = {
      {"Paßwort", "Pa\xDFwort"},
      {"Ungültige Aufruf-Parameter", "Ung\xFCltige Aufruf-Parameter"},
      {"§ ° « \xC2\xA0", "\xA7 \xB0 \xAB \xA0"},                // C2 lead bytes
      {"€ „Zitat“ – …", "\x80 \x84Zitat\x93 \x96 \x85"},  // the 0x80..0x9F range
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ql::utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(ql::ansiToUtf8(c.ansi), c.utf8) << c.utf8;
  }
}

TEST(Ansi, UnmappableAndMalformedInput) {
  EXPECT_EQ(ql::utf8ToAnsi("a\xE2\x82\xBD" "b"), "a?b");   // rouble sign: not in 1252
  EXPECT_EQ(ql::utf8ToAnsi("\xF0\x9F\x98\x80"), "?");      // outside the BMP
  EXPECT_EQ(ql::utf8ToAnsi("gr\xFC\xDF"), "gr\xFC\xDF");   // already ANSI: kept byte for byte
  EXPECT_EQ(ql::utf8ToAnsi("x\xC3"), "x\xC3");             // cut sequence at the end
  EXPECT_EQ(ql::utf8ToAnsi("\xC3(a"), "\xC3(a");           // bad continuation byte
}

}  // namespace
