/*
 * Exercises Messenger against a temporary log named by the process id. It covers answers in a
 * logged run, the last error quoted once, silence while quiet, and a shown box closing on its
 * time-out.
 */
#include "frame/messenger_win.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string tempLog() {
  char dir[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  std::string path = std::string(dir) + "messenger-" + std::to_string(GetCurrentProcessId()) + ".log";
  // Any earlier log of the same name is deleted, so only this test's lines are searched.
  DeleteFileA(path.c_str());
  return path;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Messenger, UnattendedRunsLogTheAutomaticAnswer) {
  ql::frame::Messenger m(ql::frame::LogDialect::Receive);
  m.logFile = tempLog();
  // Yes/No with DefButton2 is answered No and logged as "NEIN" in the Receive dialect.
  EXPECT_EQ(m.show("Dennoch senden?", MB_YESNO | MB_DEFBUTTON2 | MB_ICONHAND), IDNO);
  EXPECT_EQ(m.show("Weiter?", MB_OKCANCEL), IDOK);
  m.lastError.set("Verbindung getrennt");
  m.showError("Fehler beim Senden der Mail.", true);
  EXPECT_TRUE(m.lastError.empty());  // shown once, then cleared

  std::string log = readAll(m.logFile);
  EXPECT_NE(log.find(" - Dennoch senden? - NEIN\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" - Weiter? - OK\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" - Fehler beim Senden der Mail. (Verbindung getrennt) - OK\r\n"), std::string::npos) << log;
  // The timestamp "dd.mm.yyyy hh:mm:ss" takes 19 characters, and " - " brings the line to at least
  // 22.
  ASSERT_GE(log.size(), 22u);
  EXPECT_EQ(log[2], '.');  // "dd.mm.yyyy hh:mm:ss - "
  EXPECT_EQ(log.substr(19, 3), " - ");
  DeleteFileA(m.logFile.c_str());
}

TEST(Messenger, NoErrorsWhileCancelling) {
  ql::frame::Messenger m(ql::frame::LogDialect::Receive);
  m.logFile = tempLog();
  m.quiet = true;
  m.showError("Fehler", false);
  // Quiet returns before show(), so not even the log file is created.
  EXPECT_FALSE(std::filesystem::exists(m.logFile));
}

TEST(Messenger, ShownBoxUsesTheProgramsTimeOut) {
  ql::frame::Messenger m(ql::frame::LogDialect::Receive);
  m.timeoutMs = 300;
  // With no log file a real box appears; the test expects it, left unanswered, to close after 300
  // ms with the preselected No.
  EXPECT_EQ(m.show("Frage", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

}  // namespace
