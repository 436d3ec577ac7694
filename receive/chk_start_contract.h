#pragma once
// How qlchk32 is started: its command-line forms, the keys of its parameter file and the run
// mode they select. The main program, the tray checker and the tests start it by this contract.
#include <cstdint>
#include <string>
#include <string_view>

namespace ql::receive {

inline constexpr std::string_view kChkPrefix = "QLCHK32\\QUILLO;";
inline constexpr std::string_view kChkPluginPrefix = "QLCHK32\\QUILLO\\PLUGIN;";

enum class ChkStartForm {
  Shell,       // started by the main program with a parameter file
  Plugin,      // mailbox manager started as plug-in, positional parameter file
  StandAlone,  // anything else
};

struct ChkCommandLine {
  ChkStartForm form = ChkStartForm::StandAlone;
  std::string paramFile;  // forms Shell and Plugin
};

ChkCommandLine parseChkCommandLine(std::string_view args);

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

}  // namespace ql::receive
