#pragma once
// The parameter strings of the receive and the send module, and the run mode they select.
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/command_line.h"

namespace ql::frame {

enum class ChkRunMode { Receive, MailboxManager, PluginMailboxManager, StandAloneMailboxManager, CountingReceive };

struct ChkParams {
  ChkRunMode mode = ChkRunMode::Receive;
  std::string check;  // comma-separated account names
  std::int64_t actHwnd = 0;
  std::string progDir, userDir, tempDir, debugDir;
  std::int64_t msgCountHwnd = 0;  // requesting tray checker
  int msgCountAskMode = 0;
  std::string socketStart;
  std::string logFile;
  int silent = 0;
  bool freeOnly = false;  // "/free": connect and count, never load
};

// Keys of a Shell start (`form` Shell) or a stand-alone command line (`form` StandAlone; only
// "Check=" is taken from it, the directories come from the program and the login).
ChkParams parseChkParams(std::string_view params, ChkStartForm form);

// The plug-in start's file: ProgDir;UserDir;TempDir;start string, taken as they stand.
ChkParams parseChkPluginParams(std::string_view fields);

struct SndParams {
  std::string progDir, userDir, sendDir;
  std::int64_t actHwnd = 0;
  std::string socketStart;
};

SndParams parseSndParams(std::string_view params);

// Seconds of "MsgBoxTimeout" in user.ini as milliseconds; only 1 to 99 are valid, else 0.
int msgBoxTimeoutMs(std::string_view value);

// "USERLOGIN=name,password;" from a raw command line (key compared in upper case):
// login name and password, or nothing when the item is missing or not closed by ";".
struct UserLogin {
  std::string name, password;
};
bool parseUserLogin(std::string_view commandLine, UserLogin& out);

}  // namespace ql::frame
