/*
 * Tests the rules between the option dialog's boxes and the stored settings: interval limits, load
 * and sound boxes, and a full round trip through optionBoxesOf and takeOver.
 */
#include "checker/option_rules.h"

#include <gtest/gtest.h>

namespace ql::checker {
namespace {

TEST(OptionRules, IntervalField) {
  struct Case {
    long long value;
    int typed;
    bool beep;
    int stored;
  } cases[] = {{5, 5, false, 5},    {500, 500, false, 500}, {501, 500, true, 0},
               {999, 500, true, 0}, {0, 0, false, 0},       {-1, -1, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(typedInterval(c.value).value, c.typed);
    EXPECT_EQ(typedInterval(c.value).beep, c.beep);
    EXPECT_EQ(storedInterval(c.value), c.stored);
  }
  // A stored value outside 0 to 500 is shown as 0.
  for (auto [stored, shown] : {std::pair{0, 0}, {1, 1}, {500, 500}, {501, 0}, {-3, 0}})
    EXPECT_EQ(shownInterval(stored), shown);
}

TEST(OptionRules, LoadBoxes) {
  // askFirst counts only when loadAtOnce is set: loading at once with asking gives 1, without
  // asking 2, and not at once gives 0.
  EXPECT_EQ(newMailLoadOf(false, false), 0);
  EXPECT_EQ(newMailLoadOf(false, true), 0);
  EXPECT_EQ(newMailLoadOf(true, true), 1);
  EXPECT_EQ(newMailLoadOf(true, false), 2);
  for (int load : {0, 1, 2}) {
    const LoadBoxes b = loadBoxesOf(load);
    EXPECT_EQ(newMailLoadOf(b.loadAtOnce, b.askFirst), load);
  }
}

TEST(OptionRules, SoundIsStoredInItsThreeFields) {
  struct Case {
    SoundBoxes boxes;
    const char* stored;
  } cases[] = {
      {{false, "C:\\a.wav", false}, "0;;0"},
      {{true, "C:\\a.wav", true}, "1;;1"},  // without a sound card the file is not kept
      {{true, "C:\\My Sounds\\a.wav", false}, "1;C:\\My Sounds\\a.wav;0"},
      {{true, "", false}, "1;;1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(newMailSoundValue(storedSound(c.boxes)), c.stored);
  }
}

TEST(OptionRules, BoxesShowTheSettingsAndGiveThemBack) {
  PinglaSettings s;
  s.checkIntervall = 17;
  s.checkAsk = 1;
  s.newMailLoad = 1;
  s.newMailSound = "1;C:\\a.wav;0";
  s.newMailStartQuillo = 2;
  s.newMailProgramm = "1;calc.exe";
  s.resetOnActivate = 0;
  s.closeWithQuillo = 1;
  s.windowPos = "kept";
  const OptionBoxes b = optionBoxesOf(s);
  EXPECT_EQ(b.interval, 17);
  EXPECT_TRUE(b.loadAtOnce && b.loadAsk);
  EXPECT_TRUE(b.startManager);
  EXPECT_FALSE(b.startQuillo);
  EXPECT_EQ(b.sound.file, "C:\\a.wav");
  PinglaSettings base;
  base.windowPos = "kept";
  // takeOver writes every field the boxes cover and keeps windowPos from base, so the result
  // equals the original settings.
  EXPECT_EQ(takeOver(base, b), s);  // every box given back, the other keys left alone
  OptionBoxes wide = b;
  wide.interval = 900;
  // An interval of 900 is stored as 0. The program line is cut to 500 characters and stored after
  // its two-character prefix, 502 in all.
  wide.programLine = std::string(600, 'x');
  const PinglaSettings t = takeOver(s, wide);
  EXPECT_EQ(t.checkIntervall, 0);
  EXPECT_EQ(t.newMailProgramm.size(), 2u + 500u);
  s.checkIntervall = 600;
  EXPECT_EQ(optionBoxesOf(s).interval, 0);
}

}  // namespace
}  // namespace ql::checker
