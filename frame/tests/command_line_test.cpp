/*
 * Checks that argumentsOf drops the program name, quoted or plain, with the blanks after it, and
 * that a lone name or an unclosed quote leaves no arguments.
 */
#include "frame/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, ArgumentsFollowTheProgramName) {
  EXPECT_EQ(ql::frame::argumentsOf("\"C:\\Program Files\\Q\\qlchk32.exe\" QLCHK32\\QUILLO;x\\EC"), "QLCHK32\\QUILLO;x\\EC");
  EXPECT_EQ(ql::frame::argumentsOf("qlchk32.exe  Check=a;"), "Check=a;");
  EXPECT_EQ(ql::frame::argumentsOf("qlchk32.exe"), "");
  EXPECT_EQ(ql::frame::argumentsOf("\"unterminated"), "");
}

}  // namespace
