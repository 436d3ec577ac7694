/*
 * Checks the send module's start contract: parseSndCommandLine accepts only the QLSND32 form
 * ending in "\EC" and returns the path in between, and parseSndParams reads the key list, ending
 * folder values with a backslash.
 */
#include "send/snd_start_contract.h"

#include <gtest/gtest.h>

#include "frame/command_line.h"

namespace {

TEST(SndStartContract, SendModuleAcceptsOnlyItsShellForm) {
  EXPECT_EQ(ql::send::parseSndCommandLine("QLSND32\\QUILLO;C:\\s.tmp\\EC"), "C:\\s.tmp");
  EXPECT_FALSE(ql::send::parseSndCommandLine("QLCHK32\\QUILLO;C:\\s.tmp\\EC"));
  EXPECT_FALSE(ql::send::parseSndCommandLine("QLSND32\\QUILLO;C:\\s.tmp"));
  EXPECT_FALSE(ql::send::parseSndCommandLine(""));
  EXPECT_EQ(ql::frame::moduleArguments(ql::send::kSndPrefix, "C:\\s.tmp"), "QLSND32\\QUILLO;C:\\s.tmp\\EC");
}

TEST(SndStartContract, SendModuleKeys) {
  // ProgDir and SendDir lack their final backslash here; the expectations show it added, while
  // UserDir already has one.
  auto p = ql::send::parseSndParams("ProgDir=C:\\Q;UserDir=C:\\U\\;SendDir=C:\\U\\send;ActHwnd=77;SocketStart=2;");
  EXPECT_EQ(p.progDir, "C:\\Q\\");
  EXPECT_EQ(p.userDir, "C:\\U\\");
  EXPECT_EQ(p.sendDir, "C:\\U\\send\\");
  EXPECT_EQ(p.actHwnd, 77);
  EXPECT_EQ(p.socketStart, "2");
}

}  // namespace
