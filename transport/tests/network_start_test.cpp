#include "frame/codes.h"
#include "transport/network_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport/tests/temp_dir.h"

namespace ql::transport {
namespace {

TEST(TransportNetworkStart, ParsesTheFiveFields) {
  struct Case {
    const char* text;
    int kind, type;
    const char* name;
    int belongs, f4, f5;
    const char* orderingName;
  };
  const Case cases[] = {
      {"5:T-Online:1:2:3", 5, 2, "T-Online", 1, 2, 3, "T-Online"},
      {"1:Modem", 1, 1, "Modem", 0, 0, 0, ""},
      {"4", 4, 1, "", 0, 0, 0, ""},
      {"0", 0, 0, "", 0, 0, 0, ""},
      {"", 0, 0, "", 0, 0, 0, ""},
      {"6:X:1", 6, 0, "X", 1, 0, 0, "X"},
      {"5::1", 5, 2, "", 1, 0, 0, ""},
      {"x:Name:1", 0, 0, "Name", 1, 0, 0, "Name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = parseNetworkStart(c.text);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.dialupType(), c.type);
    EXPECT_EQ(s.connectionName, c.name);
    EXPECT_EQ(s.belongsToConnection, c.belongs);
    EXPECT_EQ(s.field4, c.f4);
    EXPECT_EQ(s.field5, c.f5);
    EXPECT_EQ(s.orderingName(), c.orderingName);
  }
}

TEST(TransportNetworkStart, DialupCommandLines) {
  struct Case {
    const char* start;
    bool silent;
    const char* arguments;
  };
  const Case cases[] = {
      {"5:Arcor:1:7:0", false, "QLINET32\\QUILLO;C:\\Q\\;4242;2;Arcor;1;7;0;-1;0;0;20;\\EC"},
      {"5:Arcor:1:7:0", true, "QLINET32\\QUILLO;C:\\Q\\;4242;2;Arcor;1;7;1;-1;0;0;20;\\EC"},  // unattended
      {"2:Modem:0:3:4", true, "QLINET32\\QUILLO;C:\\Q\\;4242;1;Modem;0;3;4;-1;0;0;20;\\EC"},  // type 1 keeps it
  };
  for (const auto& c : cases) {
    auto cmd = dialupBringUpCommand("C:\\Q\\", 4242, parseNetworkStart(c.start), c.silent, 20);
    EXPECT_EQ(cmd.program, "C:\\Q\\QLINET32.EXE");
    EXPECT_EQ(cmd.arguments, c.arguments) << c.start;
    EXPECT_EQ(cmd.commandLine(), "C:\\Q\\QLINET32.EXE " + std::string(c.arguments));
  }
  EXPECT_EQ(dialupHangUpCommand("C:\\Q\\", 0).commandLine(),
            "C:\\Q\\QLINET32.EXE QLINET32\\QUILLO;C:\\Q\\;;;;;;;;-1;;0;\\EC");
  EXPECT_EQ(hangUpMarkerPath("C:\\Q\\"), "C:\\Q\\hangup.inf");
}

// Records what the bring-up asks of the platform and answers as scripted.
class FakeDialupHost : public DialupHost {
 public:
  bool startSucceeds = true;
  int answer = frame::kNetUp;
  int reports = 0;
  std::vector<std::string> started;

  void reportNetworkStart() override { ++reports; }
  bool startDialup(const DialupCommand& command, std::string& systemError) override {
    started.push_back(command.commandLine());
    if (!startSucceeds) systemError = "Das System kann die angegebene Datei nicht finden.";
    return startSucceeds;
  }
  int waitForDialupAnswer() override { return answer; }
};

TEST(TransportNetworkStart, BringUpNeedsAKindFrom1To5) {
  for (const char* start : {"0", "", "6:X", "abc"}) {
    FakeDialupHost host;
    auto r = bringUpNetwork({start, "", "C:\\Q\\", 1, false, 0}, host);
    EXPECT_EQ(r.status, frame::Status::Done) << start;
    EXPECT_TRUE(host.started.empty()) << start;
    EXPECT_EQ(host.reports, 0);
  }
}

TEST(TransportNetworkStart, BringUpUsesTheModuleStringWhenEmptyAndMapsTheAnswers) {
  struct Case {
    int answer;
    frame::Status status;
    bool hasText;
  };
  const Case cases[] = {{frame::kNetUp, frame::Status::Done, false},
                        {frame::kNetNotUp, frame::Status::Cancelled, false},
                        {frame::kNetCancelled, frame::Status::Cancelled, false},
                        {frame::kNetFailedSeeHelp, frame::Status::Failed, true}};
  for (const auto& c : cases) {
    FakeDialupHost host;
    host.answer = c.answer;
    auto r = bringUpNetwork({"", "5:Arcor:1", "C:\\Q\\", 77, true, 5}, host);
    EXPECT_EQ(r.status, c.status) << c.answer;
    EXPECT_EQ(host.reports, 1);
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0], "C:\\Q\\QLINET32.EXE QLINET32\\QUILLO;C:\\Q\\;77;2;Arcor;1;0;1;-1;0;0;5;\\EC");
    if (c.hasText)
      EXPECT_EQ(r.errorText,
                "(Schauen Sie in der Hilfe unter 'Internetverbindung', falls dieses Problem regelm\xE4\xDFig "
                "auftritt.)");
    else
      EXPECT_EQ(r.errorText, "");
  }
}

TEST(TransportNetworkStart, FailureToStartTheDialupModule) {
  FakeDialupHost host;
  host.startSucceeds = false;
  auto r = bringUpNetwork({"1:Modem", "", "C:\\Q\\", 9, false, 0}, host);
  EXPECT_EQ(r.status, frame::Status::Failed);
  EXPECT_EQ(r.errorText, "Das System kann die angegebene Datei nicht finden., C:\\Q\\QLINET32.EXE "
                         "QLINET32\\QUILLO;C:\\Q\\;9;1;Modem;0;0;0;-1;0;0;0;\\EC");
}

TEST(TransportNetworkStart, HangUpOnlyWhileTheMarkerFileExists) {
  testing::TempDir dir;
  FakeDialupHost host;
  EXPECT_FALSE(hangUpNetworkIfMarked(dir.dir(), 7, host));
  EXPECT_TRUE(host.started.empty());
  dir.write("hangup.inf", "");
  EXPECT_TRUE(hangUpNetworkIfMarked(dir.dir(), 7, host));
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0], dialupHangUpCommand(dir.dir(), 7).commandLine());
  EXPECT_EQ(host.reports, 0);  // hanging up is not reported
}

}  // namespace
}  // namespace ql::transport
