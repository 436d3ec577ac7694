/*
 * Tests the passphrase-entry helpers. TypedPassphrase keeps typed text only in scrambled form
 * under a per-instance key and shows it masked or plain. visibleTail keeps the end of the shown
 * text that fits a given width. The dialog rules cover the timeout cap, random captions, fake
 * keys, key intervals and the activity steps. The random functions are checked by sampling them
 * many times and comparing the set of outcomes with the full expected set.
 */
#include "qlpgp/passphrase/passphrase_entry.h"

#include "base/scrambler.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

namespace ql::qlpgp {
namespace {

TEST(TypedPassphrase, KeepsTheTypedTextScrambledWithItsOwnKey) {
  // keys: characters appended, '\b' a backspace; expected text and backspace results
  struct Case {
    std::string keys;
    std::string text;
    // Counts backspace calls that returned false because the text was already empty: "a\b\b\b"
    // removes 'a', then two backspaces are refused.
    int refusedBackspaces;
  };
  // The last case backspaces once after 45 characters and must leave exactly 44.
  const Case cases[] = {
      {"geheim", "geheim", 0},
      {"abc\b\bx", "ax", 0},
      {"\bab", "ab", 1},
      {"a\b\b\b", "", 2},
      {"Gr\xfc\xdf" "e 1!", "Gr\xfc\xdf" "e 1!", 0},
      {std::string(45, 'z') + "\b", std::string(44, 'z'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TypedPassphrase typed;
    int refused = 0;
    for (char k : c.keys) {
      if (k == '\b') {
        if (!typed.backspace()) ++refused;
      } else {
        ASSERT_TRUE(typed.append(k));
      }
    }
    EXPECT_EQ(typed.text(), c.text);
    EXPECT_EQ(typed.size(), c.text.size());
    EXPECT_EQ(refused, c.refusedBackspaces);
    // The stored form must equal scramble of the expected text under this instance's key, so the
    // internal copy follows every append and backspace.
    EXPECT_EQ(typed.scrambledForTest(), scramble(c.text, typed.keyForTest()));
    // For texts of four or more characters, their first four plain characters must not appear in
    // the scrambled store; shorter texts are not checked.
    if (c.text.size() >= 4) {
      EXPECT_EQ(typed.scrambledForTest().find(c.text.substr(0, 4)), std::string::npos);
    }
    // Masking gives one '#' per byte, so each of the two non-ASCII bytes in the "Gr" case counts
    // as one character.
    EXPECT_EQ(typed.shown(true), std::string(c.text.size(), '#'));
    EXPECT_EQ(typed.shown(false), c.text);
  }
}

TEST(TypedPassphrase, RefusesControlCharactersAndEachDialogHasItsOwnKey) {
  TypedPassphrase a, b;
  // Control characters below space are refused and leave the size at 0, while a space is accepted.
  for (char c : {'\x01', '\t', '\r', '\x1b', '\x1f'}) EXPECT_FALSE(a.append(c)) << int(c);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_TRUE(a.append(' '));
  // Two instances created side by side get different keys.
  EXPECT_NE(a.keyForTest(), b.keyForTest());
  a.clear();
  EXPECT_EQ(a.text(), "");
}

TEST(PassphraseBox, ShowsTheEndThatFits) {
  // each character 7 units wide, as with a fixed-pitch font
  const auto width = [](std::string_view s) { return static_cast<int>(s.size()) * 7; };
  struct Case {
    std::string shown;
    int room;
    std::string visible;
  };
  const Case cases[] = {
      {"######", 100, "######"},
      {"abcdefghij", 70, "abcdefghij"},  // exactly as wide as the room
      {"abcdefghij", 69, "bcdefghij"},
      {"abcdefghij", 35, "fghij"},
      {"abc", 0, ""},
      {"", 10, ""},
  };
  // Example: "abcdefghij" needs 70 units, so with room 69 the first character is dropped and 63
  // units remain; with room 35 exactly five characters fit.
  for (const auto& c : cases) EXPECT_EQ(visibleTail(c.shown, width, c.room), c.visible) << c.shown << " " << c.room;
}

TEST(PassphraseDialogRules, TimeoutIsCutTo65Seconds) {
  const std::pair<unsigned, unsigned> cases[] = {
      {0, 0}, {1000, 1000}, {64999, 64999}, {65000, 65000}, {65001, 65000}, {100000, 65000}};
  // Values up to 65000, zero included, pass unchanged; anything larger becomes 65000.
  for (auto [in, out] : cases) EXPECT_EQ(timeoutInterval(in), out) << in;
}

TEST(PassphraseDialogRules, RandomCaptionsAreFiveToTenLettersAToY) {
  // One capital A–Y followed by 4 to 9 lower-case a–y letters, so captions are 5 to 10 characters
  // long.
  const std::regex form("[A-Y][a-y]{4,9}");
  std::set<std::size_t> lengths;
  std::set<char> letters;
  for (int i = 0; i < 2000; ++i) {
    const std::string caption = makeRandomCaption();
    ASSERT_TRUE(std::regex_match(caption, form)) << caption;
    lengths.insert(caption.size());
    letters.insert(caption.begin() + 1, caption.end());
  }
  // Across 2000 samples every length from 5 to 10 must occur.
  EXPECT_EQ(lengths, (std::set<std::size_t>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(letters.size(), 25u);  // every letter from a to y, never z
}

TEST(PassphraseDialogRules, FakeKeysComeFromTheAlphabetInBothCases) {
  std::map<char, int> seen;
  for (int i = 0; i < 20000; ++i) ++seen[pickFakeKey()];
  std::set<char> allowed;
  // toupper leaves non-letters unchanged, so those enter the allowed set once while letters enter
  // twice.
  for (char c : kFakeKeyAlphabet) {
    allowed.insert(c);
    allowed.insert(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  for (auto [c, n] : seen) EXPECT_TRUE(allowed.count(c)) << c;
  // 26 letters in both cases and 19 others: every one of the 71 turns up
  EXPECT_EQ(seen.size(), allowed.size());
  // lower and upper case about evenly: 'a' and 'A' each near 20000/45/2 = 222
  EXPECT_GT(seen['a'], 120);
  EXPECT_GT(seen['A'], 120);
  // the others are not doubled: each near 444
  EXPECT_GT(seen['?'], 300);
}

TEST(PassphraseDialogRules, KeyIntervalsAndActivitySteps) {
  std::set<unsigned> intervals;
  for (int i = 0; i < 2000; ++i) intervals.insert(nextKeyInterval());
  std::set<unsigned> expected;
  // The expected intervals are 40, 60, …, 220, that is 20 + 20·r for r from 1 to 10.
  for (unsigned r = 1; r <= 10; ++r) expected.insert(20 + 20 * r);
  EXPECT_EQ(intervals, expected);
  const char* steps[] = {"--", "\\", "|", "/", "--"};
  // The fifth step repeats the first, "--".
  for (int i = 0; i < 5; ++i) EXPECT_EQ(activityStep(i), steps[i]) << i;
}

}  // namespace
}  // namespace ql::qlpgp
