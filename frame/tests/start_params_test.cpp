#include "frame/start_params.h"

#include <gtest/gtest.h>

namespace {

using ql::frame::ChkRunMode;
using ql::frame::ChkStartForm;

TEST(StartParams, RunModeOfTheReceiveModule) {
  struct Case { const char* params; ChkRunMode mode; };
  const Case cases[] = {
      {"Check=a;ProgDir=C:\\Q;", ChkRunMode::Receive},              // no "Modus="
      {"Modus=0;Check=a;", ChkRunMode::Receive},
      {"Modus=1;Check=a;", ChkRunMode::MailboxManager},
      {"Modus=2;", ChkRunMode::Receive},
      {"Modus=1;MsgCount=4711,2;", ChkRunMode::CountingReceive},    // counting wins over Modus
      {"MsgCount=;Modus=1;", ChkRunMode::MailboxManager},           // empty MsgCount counts as absent
  };
  for (const auto& c : cases)
    EXPECT_EQ(ql::frame::parseChkParams(c.params, ChkStartForm::Shell).mode, c.mode) << c.params;
}

TEST(StartParams, ReceiveModuleKeys) {
  auto p = ql::frame::parseChkParams(
      "Check=Work,Home;ActHwnd=1234;ProgDir=C:\\Quillo;UserDir=..\\user\\anna;TempDir=C:\\T\\;"
      "MsgCount=987,3;SocketStart=1,2,3;LogFile=C:\\log.txt;Silent=1;/FREE;",
      ChkStartForm::Shell);
  EXPECT_EQ(p.check, "Work,Home");
  EXPECT_EQ(p.actHwnd, 1234);
  EXPECT_EQ(p.progDir, "C:\\Quillo\\");
  EXPECT_EQ(p.userDir, "..\\user\\anna\\");  // the relative rule applies to the login's answer only
  EXPECT_EQ(p.tempDir, "C:\\T\\");
  EXPECT_EQ(p.debugDir, "");
  EXPECT_EQ(p.msgCountHwnd, 987);
  EXPECT_EQ(p.msgCountAskMode, 3);
  EXPECT_EQ(p.socketStart, "1,2,3");
  EXPECT_EQ(p.logFile, "C:\\log.txt");
  EXPECT_EQ(p.silent, 1);
  EXPECT_TRUE(p.freeOnly);
  EXPECT_FALSE(ql::frame::parseChkParams("Check=a;/free", ChkStartForm::Shell).freeOnly);

  auto standAlone = ql::frame::parseChkParams("Check=Work;ProgDir=C:\\X;", ChkStartForm::StandAlone);
  EXPECT_EQ(standAlone.mode, ChkRunMode::StandAloneMailboxManager);
  EXPECT_EQ(standAlone.check, "Work");
  EXPECT_EQ(standAlone.progDir, "");  // taken from the program, not the command line
}

TEST(StartParams, PluginFieldsAreTakenAsTheyStand) {
  auto p = ql::frame::parseChkPluginParams("C:\\Q\\;C:\\U;C:\\T\\;0,,");
  EXPECT_EQ(p.mode, ChkRunMode::PluginMailboxManager);
  EXPECT_EQ(p.progDir, "C:\\Q\\");
  EXPECT_EQ(p.userDir, "C:\\U");
  EXPECT_EQ(p.socketStart, "0,,");
  EXPECT_EQ(ql::frame::parseChkPluginParams("C:\\Q\\").tempDir, "");
}

TEST(StartParams, SendModuleKeys) {
  auto p = ql::frame::parseSndParams("ProgDir=C:\\Q;UserDir=C:\\U\\;SendDir=C:\\U\\send;ActHwnd=77;SocketStart=2;");
  EXPECT_EQ(p.progDir, "C:\\Q\\");
  EXPECT_EQ(p.userDir, "C:\\U\\");
  EXPECT_EQ(p.sendDir, "C:\\U\\send\\");
  EXPECT_EQ(p.actHwnd, 77);
  EXPECT_EQ(p.socketStart, "2");
}

TEST(StartParams, MessageBoxTimeout) {
  struct Case { const char* value; int ms; };
  const Case cases[] = {{"0", 0}, {"1", 1000}, {"99", 99000}, {"100", 0}, {"-5", 0}, {"", 0}, {"abc", 0}, {"20", 20000}};
  for (const auto& c : cases) EXPECT_EQ(ql::frame::msgBoxTimeoutMs(c.value), c.ms) << c.value;
}

TEST(StartParams, UserLoginItem) {
  ql::frame::UserLogin login;
  ASSERT_TRUE(ql::frame::parseUserLogin("Check=a; userlogin=Anna,ge,heim;", login));
  EXPECT_EQ(login.name, "Anna");
  EXPECT_EQ(login.password, "ge,heim");
  ASSERT_TRUE(ql::frame::parseUserLogin("USERLOGIN=Bert;", login));
  EXPECT_EQ(login.name, "Bert");
  EXPECT_EQ(login.password, "");
  EXPECT_FALSE(ql::frame::parseUserLogin("USERLOGIN=Anna,pw", login));  // not closed by ";"
  EXPECT_FALSE(ql::frame::parseUserLogin("Check=a;", login));
}

}  // namespace
