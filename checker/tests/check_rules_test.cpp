/*
 * Tests the rules that decide whether a check starts: which settings skip or question an automatic
 * check, what message a user check gets, and how the countdown restarts. They also cover when the
 * countdown restarts after a check, the parameter string for the counting run and the quoting of
 * command lines.
 */
#include "checker/check_rules.h"

#include <gtest/gtest.h>

#include "checker/pingla_texts.h"

namespace ql::checker {
namespace {

TEST(CheckStart, SkipRules) {
  struct Case {
    const char* what;
    CheckOrigin origin;
    PinglaSettings settings;
    CheckSituation now;
    bool answer;
    bool start, asked;
    int message;
    Restart restart;
  };
  // Builds a default PinglaSettings with one change applied, so that each case differs from the
  // defaults only in the options it names.
  auto with = [](auto change) {
    PinglaSettings s;
    change(s);
    return s;
  };
  const PinglaSettings plain;
  const auto ask = with([](PinglaSettings& s) { s.checkAsk = 1; });
  const auto notWithQuillo = with([](PinglaSettings& s) { s.checkNotWithQuillo = 1; });
  const auto dun = with([](PinglaSettings& s) { s.checkOnlyWithDUN = 1; });
  const auto resetUser = with([](PinglaSettings& s) { s.checkResetUserCountdown = 1; });
  const auto all = with([](PinglaSettings& s) { s.checkAsk = s.checkNotWithQuillo = s.checkOnlyWithDUN = 1; });
  // The CheckSituation fields, in order: a check is running, the main program runs, it is busy
  // receiving, and a dial-up connection is there.
  const CheckSituation idle{}, running{true}, mainRuns{false, true}, busy{false, false, true},
      dialUp{false, false, false, true}, mainAndDialUp{false, true, false, true};
  const auto A = CheckOrigin::Automatic, U = CheckOrigin::User;
  // Each case gives the expected start, whether the question was asked, the message number and the
  // countdown restart. The case "asked first, then quillo runs" shows that the question comes
  // before the main-program test. Refusals of automatic checks give no message but a full restart,
  // while refusals of user checks give a message.
  const Case cases[] = {
      {"plain automatic", A, plain, idle, true, true, false, 0, Restart::None},
      {"plain user", U, plain, idle, true, true, false, 0, Restart::None},
      {"running, automatic", A, plain, running, true, false, false, 0, Restart::Full},
      {"running, user", U, plain, running, true, false, false, kAlreadyChecking, Restart::None},
      {"ask yes", A, ask, idle, true, true, true, 0, Restart::None},
      {"ask no", A, ask, idle, false, false, true, 0, Restart::Full},
      {"ask is for automatic checks", U, ask, idle, false, true, false, 0, Restart::None},
      {"not with quillo, it runs", A, notWithQuillo, mainRuns, true, false, false, 0, Restart::Full},
      {"not with quillo, it does not run", A, notWithQuillo, idle, true, true, false, 0, Restart::None},
      {"not with quillo, user", U, notWithQuillo, mainRuns, true, true, false, 0, Restart::None},
      {"quillo runs without the option", A, plain, mainRuns, true, true, false, 0, Restart::None},
      {"receiving, automatic", A, plain, busy, true, false, false, 0, Restart::Full},
      {"receiving, user", U, plain, busy, true, false, false, kBusyWithQuillo, Restart::None},
      {"receiving, user who resets", U, resetUser, busy, true, false, false, kBusyWithQuillo, Restart::Full},
      {"dial-up missing", A, dun, idle, true, false, false, 0, Restart::DialUpRetry},
      {"dial-up there", A, dun, dialUp, true, true, false, 0, Restart::None},
      {"dial-up is for automatic checks", U, dun, idle, true, true, false, 0, Restart::None},
      {"asked first, then quillo runs", A, all, mainAndDialUp, true, false, true, 0, Restart::Full},
      {"all options, all clear", A, all, dialUp, true, true, true, 0, Restart::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int questions = 0;
    // The callback stands for the question to the user; counting its calls proves that it runs at
    // most once, and only when asked is set.
    const CheckDecision d = decideCheck(c.origin, c.settings, c.now, [&] {
      ++questions;
      return c.answer;
    });
    EXPECT_EQ(d.start, c.start);
    EXPECT_EQ(d.asked, c.asked);
    EXPECT_EQ(questions, c.asked ? 1 : 0);
    EXPECT_EQ(d.message, c.message);
    // Only the already-checking message is flagged internal.
    EXPECT_EQ(d.internal, c.message == kAlreadyChecking);
    EXPECT_EQ(d.restart, c.restart);
  }
}

TEST(CheckStart, CountdownRestartsAfterAutomaticChecksAndForUsersWhoWantIt) {
  PinglaSettings s;
  EXPECT_TRUE(restartsAfterCheck(CheckOrigin::Automatic, s));
  EXPECT_FALSE(restartsAfterCheck(CheckOrigin::User, s));
  s.checkResetUserCountdown = 1;
  EXPECT_TRUE(restartsAfterCheck(CheckOrigin::User, s));
}

// Each parameter is written as "Key=value;", with the account names joined by commas and MsgCount
// holding the window and the ask mode.
TEST(CheckStart, ParameterStringForTheCountingRun) {
  ChkStart c;
  c.accounts = {"Work", "Home"};
  c.progDir = "C:\\Quillo\\";
  c.userDir = "C:\\Quillo\\Anna\\";
  c.tempDir = "C:\\Quillo\\Temp\\";
  c.checkerWindow = 65736;
  c.askMode = askModeOf(2);
  c.socketStart = "1";
  EXPECT_EQ(chkParameterString(c),
            "Check=Work,Home;ProgDir=C:\\Quillo\\;UserDir=C:\\Quillo\\Anna\\;TempDir=C:\\Quillo\\Temp\\;"
            "MsgCount=65736,2;SocketStart=1;");
  c.unattended = true;
  c.askMode = askModeOf(7);
  // With unattended set and askModeOf(7), MsgCount carries 0, and LogFile in the user directory
  // plus Silent=1 are appended.
  EXPECT_EQ(chkParameterString(c),
            "Check=Work,Home;ProgDir=C:\\Quillo\\;UserDir=C:\\Quillo\\Anna\\;TempDir=C:\\Quillo\\Temp\\;"
            "MsgCount=65736,0;SocketStart=1;LogFile=C:\\Quillo\\Anna\\pingla.clg;Silent=1;");
  // Modes 0 to 2 pass unchanged and a negative one gives 0.
  EXPECT_EQ(askModeOf(1), 1);
  EXPECT_EQ(askModeOf(0), 0);
  EXPECT_EQ(askModeOf(-1), 0);
}

// A path or argument is quoted only when it holds a blank or a tab, and an empty argument becomes
// "".
TEST(CommandLines, PathsWithBlanksStayOneArgument) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {"C:\\Program Files\\Quillo\\playsnd.exe",
       {"C:\\My Sounds\\neu.wav"},
       "\"C:\\Program Files\\Quillo\\playsnd.exe\" \"C:\\My Sounds\\neu.wav\""},
      {"notepad.exe", {"C:\\Quillo\\Anna\\pingla.clg"}, "notepad.exe C:\\Quillo\\Anna\\pingla.clg"},
      {"notepad.exe",
       {"C:\\Dokumente und Einstellungen\\Anna\\pingla.clg"},
       "notepad.exe \"C:\\Dokumente und Einstellungen\\Anna\\pingla.clg\""},
      {"C:\\Quillo\\quillo.exe", {}, "C:\\Quillo\\quillo.exe"},
      {"C:\\Program\tFiles\\x.exe", {""}, "\"C:\\Program\tFiles\\x.exe\" \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(commandLine(c.program, c.args), c.line);
  }
}

}  // namespace
}  // namespace ql::checker
