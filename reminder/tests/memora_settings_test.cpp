/*
 * Tests the settings text: both sections written in full and read back, how keys are looked up,
 * and the value forms of the sound and the default time.
 */
#include "reminder/memora_settings.h"

#include <gtest/gtest.h>

namespace ql::reminder {
namespace {

TEST(MemoraSettings, WrittenWholeInTwoSectionsAndReadBack) {
  MemoraSettings s;
  // The defaults, with CRLF line ends and a blank line between sections; empty values are still
  // written.
  EXPECT_EQ(memoraIniText(s),
            "[Main]\r\nWindowPos=\r\nColumnWidth=\r\nShowTrayIcon=1\r\nHideOnStart=0\r\nDateShowFormat=1\r\n"
            "DefaultTime=0800\r\nAskBeforeXClose=1\r\n\r\n[Show]\r\nOnTop=1\r\nRSWindowPos=\r\nSound=\r\n");
  s.windowPos = "0,10,20,630,420";
  s.columnWidth = "26,32,100,300,";
  s.showTrayIcon = 0;
  s.hideOnStart = 1;
  s.dateShowFormat = 2;
  s.defaultTime = "0745";
  s.askBeforeXClose = 0;
  s.onTop = 0;
  s.rsWindowPos = "1,2,3,4";
  s.sound = "1;C:\\a b.wav;";
  EXPECT_EQ(parseMemoraIni(memoraIniText(s)), s);
}

TEST(MemoraSettings, KeysAnywhereCaseSensitiveValuesTrimmed) {
  // Keys are found under any section header, lines without = are ignored and values are trimmed;
  // the lower-case key is not matched.
  const MemoraSettings s =
      parseMemoraIni("[Show]\nDateShowFormat =  0 \r\nshowtrayicon=0\nnoise\n[X]\nDefaultTime=0930\n");
  EXPECT_EQ(s.dateShowFormat, 0);
  EXPECT_EQ(s.showTrayIcon, 1);  // the key is case-sensitive
  EXPECT_EQ(s.defaultTime, "0930");
  EXPECT_EQ(parseMemoraIni(""), MemoraSettings());
}

TEST(MemoraSettings, SoundAndDefaultTime) {
  const struct {
    const char* value;
    Sound sound;
  } sounds[] = {
      {"", {}},   {"2;", {SoundKind::Internal, ""}}, {"1;C:\\x.wav;", {SoundKind::Wav, "C:\\x.wav"}}, {"1;;", {}},
      {"0;", {}},
  };
  // Only entries that read as a sound are written back and compared; a wav entry with no path and
  // kind 0 both read as no sound.
  for (const auto& c : sounds) {
    EXPECT_EQ(parseSound(c.value), c.sound) << c.value;
    if (c.sound.kind != SoundKind::None) {
      EXPECT_EQ(soundValue(c.sound), c.value);
    }
  }
  EXPECT_EQ(soundValue({}), "");
  // hh:mm or hhmm with a two-digit hour 00 to 23 and minute 00 to 59 is kept without its colon;
  // the other cases give empty.
  const struct {
    const char* typed;
    const char* stored;
  } times[] = {{"07:45", "0745"}, {"0745", "0745"}, {"23:59", "2359"}, {"24:00", ""},
               {"12:60", ""},     {"7:45", ""},     {"ab:cd", ""},     {"", ""}};
  for (const auto& c : times) EXPECT_EQ(defaultTimeValue(c.typed), c.stored) << c.typed;
}

}  // namespace
}  // namespace ql::reminder
