// Bringing up and hanging up the network with the dial-up module's stand-in under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "frame/codes.h"
#include "frame/link_win.h"
#include "transport/dialup_host_win.h"
#include "transport/ras_connections_win.h"
#include "win/message_window_win.h"
#include "win/process_win.h"

namespace ql::transport {
namespace {

namespace fs = std::filesystem;

// The module window the dial-up module answers to.
class AnswerWindow : public win::MessageWindow {
 public:
  AnswerWindow(UINT api, DialupHostWin& host) : api_(api), host_(host) {}
  bool cancelWhenDialupShows = false;

 protected:
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == api_ && host_.takeAnswer(frame::codeFromWParam(wParam))) return 0;
    if (msg == WM_TIMER && cancelWhenDialupShows && frame::findWindowByProperty(frame::prop::kInet)) {
      host_.requestCancel();
      return 0;
    }
    return defaultProc(msg, wParam, lParam);
  }

 private:
  UINT api_;
  DialupHostWin& host_;
};

class DialupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    progDir = fs::path(temp) / ("qlinet_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount()));
    fs::create_directories(progDir);
    ASSERT_TRUE(window.create("DialupTestAnswer", "Antwort"));
    SetTimer(window.hwnd(), 1, 50, nullptr);
  }
  void TearDown() override {
    window.destroy();
    std::error_code ec;
    for (int i = 0; i < 50 && fs::exists(progDir, ec); ++i) {  // the stand-in may still be ending
      fs::remove_all(progDir, ec);
      if (ec) Sleep(100);
    }
  }

  std::string dir() const { return progDir.string() + "\\"; }
  void installStandin(const std::string& behaviour) {
    fs::copy_file(win::programDirectory() + "qlinet32_standin.exe", progDir / "QLINET32.EXE");
    std::ofstream(progDir / "qlinet32_standin.txt") << behaviour << "\n";
  }
  std::string calls() const {
    std::ifstream in(progDir / "qlinet32_calls.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  NetworkResult bringUp(const std::string& startString) {
    BringUpRequest request;
    request.startString = startString;
    const std::string d = dir();
    request.progDir = d;
    request.answerWindow = reinterpret_cast<std::int64_t>(window.hwnd());
    request.silent = true;
    request.msgBoxTimeoutSeconds = 30;
    return bringUpNetwork(request, host);
  }

  fs::path progDir;
  UINT api = RegisterWindowMessageA(frame::msg::kApi);
  int reports = 0;
  DialupHostWin host{api, [this] { ++reports; }};
  AnswerWindow window{api, host};
};

TEST_F(DialupTest, AnswersOfTheDialupModule) {
  const std::string help = "(Schauen Sie in der Hilfe unter 'Internetverbindung'";
  struct Case {
    const char* behaviour;
    frame::Status status;
    bool helpText;
  } cases[] = {
      {"-20200", frame::Status::Done, false},      {"-20201", frame::Status::Cancelled, false},
      {"-20202", frame::Status::Cancelled, false}, {"-20203", frame::Status::Failed, true},
      {"exit", frame::Status::Failed, true},  // ended without an answer: failed, not stuck
  };
  installStandin("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    std::ofstream(progDir / "qlinet32_standin.txt") << c.behaviour << "\n";
    NetworkResult r = bringUp("5:T-Online:1:7:0");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.errorText.rfind(help, 0) == 0, c.helpText) << r.errorText;
    EXPECT_FALSE(host.running());
  }
  EXPECT_EQ(reports, 5);
  // The command line as the dial-up module gets it: silent run, type 2, so field 7 is 1.
  const std::string expected = "\"" + dir() + "QLINET32.EXE\" QLINET32\\QUILLO;" + dir() + ";" +
                               std::to_string(reinterpret_cast<std::int64_t>(window.hwnd())) +
                               ";2;T-Online;1;7;1;-1;0;0;30;\\EC\r\n";
  EXPECT_EQ(calls().substr(0, expected.size()), expected);
}

TEST_F(DialupTest, NoStartNeededStartsNothing) {
  installStandin("-20200");
  for (const char* start : {"", "0", "6:X:1:0:0"}) EXPECT_EQ(bringUp(start).status, frame::Status::Done) << start;
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(calls(), "");
}

TEST_F(DialupTest, CancelIsPassedOnToTheDialupModule) {
  installStandin("wait");
  window.cancelWhenDialupShows = true;
  EXPECT_EQ(bringUp("1:Netz:0:0:0").status, frame::Status::Cancelled);
  win::pumpUntil([&] { return calls().find("CANCEL\r\n") != std::string::npos; }, 10000);
  EXPECT_NE(calls().find("CANCEL\r\n"), std::string::npos) << calls();
}

TEST_F(DialupTest, MissingDialupModuleIsReportedWithItsCommand) {
  NetworkResult r = bringUp("1:Netz:0:0:0");
  EXPECT_EQ(r.status, frame::Status::Failed);
  const std::string tail = ", " + dir() + "QLINET32.EXE QLINET32\\QUILLO;";
  ASSERT_NE(r.errorText.find(tail), std::string::npos) << r.errorText;
  EXPECT_GT(r.errorText.find(tail), 0u) << "the system's error comes first";
}

TEST_F(DialupTest, HangUpOnlyWhenMarked) {
  installStandin("-20200");
  EXPECT_FALSE(hangUpNetworkIfMarked(dir(), 0, host));
  std::ofstream(progDir / "hangup.inf") << "";
  EXPECT_TRUE(hangUpNetworkIfMarked(dir(), 12, host));
  const std::string expected = "QLINET32\\QUILLO;" + dir() + ";;;;;;;;-1;;12;\\EC\r\n";
  win::pumpUntil([&] { return !calls().empty(); }, 10000);
  EXPECT_NE(calls().find(expected), std::string::npos) << calls();
}

TEST(RasConnectionsWin, MachineWithoutDialupHasNoActiveConnection) {
  RasConnectionLister lister;
  EXPECT_EQ(activeDialupConnection(lister), "");
}

}  // namespace
}  // namespace ql::transport
