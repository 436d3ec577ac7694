#include "frame/command_line.h"

#include <gtest/gtest.h>

namespace {

using ql::frame::ChkStartForm;

TEST(CommandLine, ReceiveModuleForms) {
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
    auto cl = ql::frame::parseChkCommandLine(c.args);
    EXPECT_EQ(cl.form, c.form) << c.args;
    EXPECT_EQ(cl.paramFile, c.file) << c.args;
  }
}

TEST(CommandLine, SendModuleAcceptsOnlyItsShellForm) {
  EXPECT_EQ(ql::frame::parseSndCommandLine("QLSND32\\QUILLO;C:\\s.tmp\\EC"), "C:\\s.tmp");
  EXPECT_FALSE(ql::frame::parseSndCommandLine("QLCHK32\\QUILLO;C:\\s.tmp\\EC"));
  EXPECT_FALSE(ql::frame::parseSndCommandLine("QLSND32\\QUILLO;C:\\s.tmp"));
  EXPECT_FALSE(ql::frame::parseSndCommandLine(""));
  EXPECT_EQ(ql::frame::moduleArguments(ql::frame::kSndPrefix, "C:\\s.tmp"), "QLSND32\\QUILLO;C:\\s.tmp\\EC");
}

TEST(CommandLine, ArgumentsFollowTheProgramName) {
  EXPECT_EQ(ql::frame::argumentsOf("\"C:\\Program Files\\Q\\qlchk32.exe\" QLCHK32\\QUILLO;x\\EC"), "QLCHK32\\QUILLO;x\\EC");
  EXPECT_EQ(ql::frame::argumentsOf("qlchk32.exe  Check=a;"), "Check=a;");
  EXPECT_EQ(ql::frame::argumentsOf("qlchk32.exe"), "");
  EXPECT_EQ(ql::frame::argumentsOf("\"unterminated"), "");
}

}  // namespace
