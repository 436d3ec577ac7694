/*
 * Tests reading and writing the settings file text, the matching of names in the stored account
 * list, and the split of the sound and program values into their fields.
 */
#include "checker/pingla_settings.h"

#include <gtest/gtest.h>

namespace ql::checker {
namespace {

// Only checkIntervall (5), checkAuto, newMailIcon, newMailMessage, resetOnTrayClick,
// resetOnActivate and resetOnQuilloStart default to non-zero.
TEST(PinglaIni, MissingFileGivesEveryDefault) {
  const PinglaSettings s = parsePinglaIni("");
  EXPECT_EQ(s.windowPos, "");
  EXPECT_EQ(s.columnWidth, "");
  EXPECT_EQ(s.showInTray, 0);
  EXPECT_EQ(s.askOnXClose, 0);
  EXPECT_EQ(s.closeWithQuillo, 0);
  EXPECT_EQ(s.checkAccounts, "");
  EXPECT_EQ(s.checkIntervall, 5);
  EXPECT_EQ(s.checkAuto, 1);
  EXPECT_EQ(s.checkSilent, 0);
  EXPECT_EQ(s.checkOnStart, 0);
  EXPECT_EQ(s.checkAsk, 0);
  EXPECT_EQ(s.checkNotWithQuillo, 0);
  EXPECT_EQ(s.checkResetUserCountdown, 0);
  EXPECT_EQ(s.checkOnlyWithDUN, 0);
  EXPECT_EQ(s.newMailIcon, 1);
  EXPECT_EQ(s.newMailMessage, 1);
  EXPECT_EQ(s.newMailLoad, 0);
  EXPECT_EQ(s.newMailSound, "");
  EXPECT_EQ(s.newMailBlink, 0);
  EXPECT_EQ(s.newMailStartQuillo, 0);
  EXPECT_EQ(s.newMailProgramm, "");
  EXPECT_EQ(s.resetOnTrayClick, 1);
  EXPECT_EQ(s.resetOnActivate, 1);
  EXPECT_EQ(s.resetOnCheck, 0);
  EXPECT_EQ(s.resetOnQuilloStart, 1);
}

// Keys and values are trimmed around the '=' while inner blanks stay. Lines without a key, section
// headers and lines starting with ';' are skipped. CR LF and plain LF line ends both work.
TEST(PinglaIni, ReadsTrimmedCaseSensitiveKeysAndIgnoresOtherLines) {
  const PinglaSettings s = parsePinglaIni(
      "[Check]\r\n  CheckIntervall = 12 \r\ncheckauto=0\r\nno key here\r\n; CheckAsk=1\r\n"
      "NewMailProgramm=1; C:\\Tools\\a b.exe -x \r\nCheckAccounts=Work,Home\r\nNewMailLoad=2\n");
  EXPECT_EQ(s.checkIntervall, 12);
  EXPECT_EQ(s.checkAuto, 1);  // "checkauto" is another key
  EXPECT_EQ(s.checkAsk, 0);
  EXPECT_EQ(s.newMailProgramm, "1; C:\\Tools\\a b.exe -x");
  EXPECT_EQ(s.checkAccounts, "Work,Home,");  // the missing last comma added
  EXPECT_EQ(s.newMailLoad, 2);
}

// Every field is set away from its default, so the round trip proves that each key is written and
// read back.
TEST(PinglaIni, WrittenFileReadsBackTheSame) {
  PinglaSettings s;
  s.windowPos = "0,10,20,300,200";
  s.columnWidth = "26,70,40,40,52,56";
  s.showInTray = 1;
  s.askOnXClose = 1;
  s.closeWithQuillo = 1;
  s.checkAccounts = "Work,Home,";
  s.checkIntervall = 0;
  s.checkAuto = 0;
  s.checkSilent = 1;
  s.checkOnStart = 1;
  s.checkAsk = 1;
  s.checkNotWithQuillo = 1;
  s.checkResetUserCountdown = 1;
  s.checkOnlyWithDUN = 1;
  s.newMailIcon = 0;
  s.newMailMessage = 0;
  s.newMailLoad = 1;
  s.newMailSound = "1;C:\\Sounds\\neu.wav;0";
  s.newMailBlink = 1;
  s.newMailStartQuillo = 2;
  s.newMailProgramm = "1;notepad.exe x.txt";
  s.resetOnTrayClick = 0;
  s.resetOnActivate = 0;
  s.resetOnCheck = 1;
  s.resetOnQuilloStart = 0;
  const std::string text = pinglaIniText(s);
  EXPECT_EQ(parsePinglaIni(text), s);
  EXPECT_EQ(parsePinglaIni(pinglaIniText(PinglaSettings{})), PinglaSettings{});
  // Sections are written with CR LF line ends, and CheckAccounts is the first key after [Check].
  for (const char* section : {"[Main]\r\n", "[Check]\r\n", "[NewMail]\r\n", "[Reset]\r\n"})
    EXPECT_NE(text.find(section), std::string::npos) << section;
  EXPECT_NE(text.find("[Check]\r\nCheckAccounts=Work,Home,\r\n"), std::string::npos) << text;
}

TEST(CheckAccounts, WholeNamesBetweenCommasCaseInsensitively) {
  struct Case {
    const char* value;
    const char* name;
    bool active;
  } cases[] = {
      {"homework,", "work", false},  // a name ending in another is not that name
      {"homework,", "homework", true},
      {"work,", "homework", false},
      {"Home,Work,", "work", true},
      {"Home,WORK,", "Work", true},
      {"Home,Work", "work", true},  // stored without the last comma
      {"", "work", false},
      {"a,,b,", "", false},
      {"\xDC"
       "ber,",
       "\xFC"
       "ber",
       true},  // code page 1252 umlauts
      {"work2,", "work", false},
      {"my work,", "work", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " / " + c.name);
    EXPECT_EQ(isAccountActive(normalizedAccountList(c.value), c.name), c.active);
  }
  // Each name is followed by a comma, and an empty list gives an empty value.
  EXPECT_EQ(accountListValue({"Home", "Work"}), "Home,Work,");
  EXPECT_EQ(accountListValue({}), "");
}

TEST(NewMailFields, SoundAndProgramSplitIntoTheirFields) {
  struct SoundCase {
    const char* value;
    NewMailSound sound;
  } sounds[] = {
      {"", {false, "", false}},
      {"1;C:\\My Sounds\\neu.wav;0", {true, "C:\\My Sounds\\neu.wav", false}},
      {"1;;1", {true, "", true}},
      {"0;x.wav", {false, "x.wav", false}},
  };
  for (const auto& c : sounds) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parseNewMailSound(c.value), c.sound);
  }
  EXPECT_EQ(newMailSoundValue({true, "C:\\a.wav", false}), "1;C:\\a.wav;0");

  struct ProgramCase {
    const char* value;
    NewMailProgram program;
  } programs[] = {
      {"", {0, ""}},
      {"1;  C:\\Tools\\tool.exe /a;b  ", {1, "C:\\Tools\\tool.exe /a;b"}},
      {"0;calc.exe", {0, "calc.exe"}},
      {"1", {1, ""}},
  };
  for (const auto& c : programs) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parseNewMailProgram(c.value), c.program);
  }
  EXPECT_EQ(newMailProgramValue({1, "calc.exe"}), "1;calc.exe");
}

}  // namespace
}  // namespace ql::checker
