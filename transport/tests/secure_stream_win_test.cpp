// The Winsock and SChannel streams against the real Dovecot the test script starts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "transport/socket_stream_win.h"
#include "transport/tls_stream_win.h"
#include "win/message_window_win.h"

namespace {

using ql::transport::CancelFlag;
using ql::transport::SocketStream;
using ql::transport::StreamStatus;
using ql::transport::TlsStream;

int port(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : 0;
}

// One reply line (with its CR LF), or the status that ended the read.
std::string readLine(ql::transport::ByteStream& s, const CancelFlag& cancel, StreamStatus* status = nullptr) {
  std::string line;
  char c;
  while (line.size() < 4096 && (line.size() < 2 || line.substr(line.size() - 2) != "\r\n")) {
    auto r = s.read({&c, 1}, cancel);
    if (status) *status = r.status;
    if (r.status != StreamStatus::Ok) return line;
    line += c;
  }
  return line;
}

// Collects lines until the lone dot line; an empty line means the read ended, which stops the loop
// on a closed or failed stream.
std::string readUntilDot(ql::transport::ByteStream& s, const CancelFlag& cancel) {
  std::string all, line;
  do {
    line = readLine(s, cancel);
    all += line;
  } while (!line.empty() && line != ".\r\n");
  return all;
}

class Streams : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(port("QL_POP3_PORT"), 0) << "the mail servers are not running: tests/servers/mailservers.sh";
    ASSERT_TRUE(ql::transport::startSockets());
  }
  void TearDown() override { ql::transport::stopSockets(); }
  // A fresh flag per test, since gtest builds a new fixture object for each.
  CancelFlag cancel;
};

TEST_F(Streams, PlainConnection) {
  SocketStream s(10);
  ASSERT_EQ(s.connect("localhost", port("QL_POP3_PORT"), cancel).status, StreamStatus::Ok);
  EXPECT_EQ(readLine(s, cancel).substr(0, 3), "+OK");
  ASSERT_EQ(s.write("QUIT\r\n", cancel).status, StreamStatus::Ok);
  EXPECT_EQ(readLine(s, cancel).substr(0, 3), "+OK");
  StreamStatus status;
  // After its QUIT reply the server closes the connection, so the next read reports Closed.
  readLine(s, cancel, &status);
  EXPECT_EQ(status, StreamStatus::Closed);
}

TEST_F(Streams, TlsFromTheStart) {
  SocketStream s(10);
  ASSERT_EQ(s.connect("localhost", port("QL_POP3S_PORT"), cancel).status, StreamStatus::Ok);
  TlsStream tls(s, 26780);
  auto r = tls.handshake("localhost", cancel);
  ASSERT_EQ(r.status, StreamStatus::Ok) << r.errorNumber << " " << r.errorText;
  EXPECT_EQ(readLine(tls, cancel).substr(0, 3), "+OK");
  ASSERT_EQ(tls.write("CAPA\r\n", cancel).status, StreamStatus::Ok);
  // The capability list is multi-line, so it is read up to its dot line and must hold USER as a
  // line of its own.
  EXPECT_NE(readUntilDot(tls, cancel).find("\r\nUSER\r\n"), std::string::npos);
  ASSERT_EQ(tls.write("QUIT\r\n", cancel).status, StreamStatus::Ok);
  EXPECT_EQ(readLine(tls, cancel).substr(0, 3), "+OK");
  tls.close();
}

TEST_F(Streams, TlsAfterStls) {
  SocketStream s(10);
  ASSERT_EQ(s.connect("localhost", port("QL_POP3_PORT"), cancel).status, StreamStatus::Ok);
  EXPECT_EQ(readLine(s, cancel).substr(0, 3), "+OK");
  ASSERT_EQ(s.write("STLS\r\n", cancel).status, StreamStatus::Ok);
  ASSERT_EQ(readLine(s, cancel).substr(0, 3), "+OK");
  TlsStream tls(s, 26780);
  auto r = tls.handshake("localhost", cancel);
  ASSERT_EQ(r.status, StreamStatus::Ok) << r.errorNumber << " " << r.errorText;
  // Three commands go out in one write; their three replies must come back in order, the last one
  // the STAT count.
  ASSERT_EQ(tls.write("USER alice\r\nPASS alicepw\r\nSTAT\r\n", cancel).status, StreamStatus::Ok);
  EXPECT_EQ(readLine(tls, cancel).substr(0, 3), "+OK");
  EXPECT_EQ(readLine(tls, cancel).substr(0, 3), "+OK");
  EXPECT_EQ(readLine(tls, cancel).substr(0, 4), "+OK ");
}

// Each row must fail the handshake with the given code and a non-empty text, and the stream must
// not pass data afterwards.
TEST_F(Streams, UntrustedOrMisnamedServersAreRefused) {
  struct Case { const char* portName; const char* host; int error; };
  const Case cases[] = {
      {"QL_ROGUE_TLS_PORT", "localhost", 26782},  // certificate of a CA nobody trusts
      {"QL_POP3S_PORT", "127.0.0.1", 26783},      // trusted certificate, but for "localhost"
  };
  for (const auto& c : cases) {
    SocketStream s(10);
    ASSERT_EQ(s.connect(c.host, port(c.portName), cancel).status, StreamStatus::Ok);
    TlsStream tls(s, 26780);
    auto r = tls.handshake(c.host, cancel);
    EXPECT_EQ(r.status, StreamStatus::Failed) << c.portName;
    EXPECT_EQ(r.errorNumber, c.error) << c.portName << " " << r.errorText;
    EXPECT_FALSE(r.errorText.empty());
    char c1;
    EXPECT_NE(tls.read({&c1, 1}, cancel).status, StreamStatus::Ok);  // nothing goes through it
  }
}

// The timer callback has no context argument, so it reaches the flag through this global.
CancelFlag* timerCancel = nullptr;
void CALLBACK setCancel(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (timerCancel) timerCancel->set();
}

TEST_F(Streams, CancelFromATimerEndsAWaitingRead) {
  SocketStream s(30);
  ASSERT_EQ(s.connect("localhost", port("QL_POP3_PORT"), cancel).status, StreamStatus::Ok);
  readLine(s, cancel);
  timerCancel = &cancel;
  // The callback only runs if the waiting read dispatches this thread's messages.
  SetTimer(nullptr, 0, 200, &setCancel);
  DWORD start = GetTickCount();
  StreamStatus status;
  readLine(s, cancel, &status);  // the server waits for a command: only the cancel ends this
  EXPECT_EQ(status, StreamStatus::Cancelled);
  // Far below the stream's wait, so the read ended through the cancel; unsigned subtraction stays
  // right across a tick-count wrap.
  EXPECT_LT(GetTickCount() - start, 5000u);
  timerCancel = nullptr;
}

TEST_F(Streams, SilentServerTimesOut) {
  SocketStream s(1);
  ASSERT_EQ(s.connect("localhost", port("QL_POP3_PORT"), cancel).status, StreamStatus::Ok);
  readLine(s, cancel);
  DWORD start = GetTickCount();
  StreamStatus status;
  readLine(s, cancel, &status);
  EXPECT_EQ(status, StreamStatus::TimedOut);
  // The read waited close to a full second before reporting the time-out, allowing 100 ms of timer
  // slack.
  EXPECT_GE(GetTickCount() - start, 900u);
}

class NoticeWindow : public ql::win::MessageWindow {
 public:
  UINT message = RegisterWindowMessageA("Quillo_AsyncPopConnect");
  // -1 means no notice has arrived yet.
  LPARAM notice = -1;

 protected:
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == message) {
      // Keeps lParam, which holds the select event and its error code.
      notice = lParam;
      return 0;
    }
    return defaultProc(msg, wParam, lParam);
  }
};

TEST_F(Streams, AsynchronousConnectPostsItsOutcome) {
  struct Case { const char* portName; int error; };
  // An open port must post FD_CONNECT with error 0, a closed one FD_CONNECT with WSAECONNREFUSED.
  const Case cases[] = {{"QL_POP3_PORT", 0}, {"QL_CLOSED_PORT", WSAECONNREFUSED}};
  for (const auto& c : cases) {
    NoticeWindow window;
    ASSERT_TRUE(window.create("AsyncNotice", "notice"));
    SocketStream s(10);
    // connectAsync returns at once; the outcome arrives only as a message, so the loop pumps for
    // up to 10000 ms.
    ASSERT_EQ(s.connectAsync("localhost", port(c.portName), window.hwnd(), window.message).status, StreamStatus::Ok);
    ASSERT_TRUE(ql::win::pumpUntil([&] { return window.notice != -1; }, 10000)) << c.portName;
    EXPECT_EQ(WSAGETSELECTEVENT(window.notice), FD_CONNECT);
    EXPECT_EQ(WSAGETSELECTERROR(window.notice), c.error);
    if (c.error == 0) {
      // Notices are stopped before the stream is read synchronously.
      s.stopNotices();
      EXPECT_EQ(readLine(s, cancel).substr(0, 3), "+OK");
    }
  }
}

}  // namespace
