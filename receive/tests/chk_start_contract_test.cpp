/*
 * Checks how the receive module reads its start. parseChkCommandLine sorts the command line into
 * the shell, plugin or stand-alone form and pulls out the parameter file. parseChkParams reads the
 * "Key=value;" parameters and picks the run mode, and parseChkPluginParams splits the plugin's
 * fields by position. The form found on the command line is passed to parseChkParams and changes
 * what it takes from the parameters.
 */
#include "receive/chk_start_contract.h"

#include <gtest/gtest.h>

namespace {

using ql::receive::ChkRunMode;
using ql::receive::ChkStartForm;

// Shell needs the exact upper-case "QLCHK32\QUILLO;" before and "\EC" after, with the file between
// them, spaces kept. "\PLUGIN" before the ";" gives Plugin. Anything else, the empty line
// included, is stand-alone with no file.
TEST(ChkStartContract, ReceiveModuleForms) {
  struct Case { const char* args; ChkStartForm form; const char* file; };
  const Case cases[] = {
      {"QLCHK32\\QUILLO;C:\\Temp\\p 1.tmp\\EC", ChkStartForm::Shell, "C:\\Temp\\p 1.tmp"},
      {"QLCHK32\\QUILLO\\PLUGIN;C:\\Temp\\p.tmp\\EC", ChkStartForm::Plugin, "C:\\Temp\\p.tmp"},
      {"QLCHK32\\QUILLO;C:\\Temp\\p.tmp\\ec", ChkStartForm::StandAlone, ""},  // suffix is case-sensitive
      {"qlchk32\\quillo;C:\\p.tmp\\EC", ChkStartForm::StandAlone, ""},
      {"QLCHK32\\QUILLO;\\EC", ChkStartForm::Shell, ""},
      {"QLCHK32\\QUILLO\\EC", ChkStartForm::StandAlone, ""},  // prefix and suffix would overlap
      {"Check=Work;", ChkStartForm::StandAlone, ""},
      {"", ChkStartForm::StandAlone, ""},
  };
  for (const auto& c : cases) {
    auto cl = ql::receive::parseChkCommandLine(c.args);
    EXPECT_EQ(cl.form, c.form) << c.args;
    EXPECT_EQ(cl.paramFile, c.file) << c.args;
  }
}

// "Modus=1" gives the mailbox manager, while 0, 2 or no Modus give a receive run. A non-empty
// "MsgCount=" gives the counting run whatever Modus says.
TEST(ChkStartContract, RunModeOfTheReceiveModule) {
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
    EXPECT_EQ(ql::receive::parseChkParams(c.params, ChkStartForm::Shell).mode, c.mode) << c.params;
}

// Folders get a trailing backslash unless they already end in one, and a relative UserDir stays
// relative. "MsgCount=987,3" splits into the handle 987 and the ask mode 3.
TEST(ChkStartContract, ReceiveModuleKeys) {
  auto p = ql::receive::parseChkParams(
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
  // Only the upper-case "/FREE" sets freeOnly.
  EXPECT_FALSE(ql::receive::parseChkParams("Check=a;/free", ChkStartForm::Shell).freeOnly);

  // Stand-alone still reads Check but ignores ProgDir.
  auto standAlone = ql::receive::parseChkParams("Check=Work;ProgDir=C:\\X;", ChkStartForm::StandAlone);
  EXPECT_EQ(standAlone.mode, ChkRunMode::StandAloneMailboxManager);
  EXPECT_EQ(standAlone.check, "Work");
  EXPECT_EQ(standAlone.progDir, "");  // taken from the program, not the command line
}

// The fields come in order after ";": program, user and temp folder, then the network start
// string. No separator is added, and a missing field stays empty.
TEST(ChkStartContract, PluginFieldsAreTakenAsTheyStand) {
  auto p = ql::receive::parseChkPluginParams("C:\\Q\\;C:\\U;C:\\T\\;0,,");
  EXPECT_EQ(p.mode, ChkRunMode::PluginMailboxManager);
  EXPECT_EQ(p.progDir, "C:\\Q\\");
  EXPECT_EQ(p.userDir, "C:\\U");
  EXPECT_EQ(p.socketStart, "0,,");
  EXPECT_EQ(ql::receive::parseChkPluginParams("C:\\Q\\").tempDir, "");
}

}  // namespace
