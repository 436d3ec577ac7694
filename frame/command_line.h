#pragma once
// How a module learns its task: the command line the main program (or the tray checker) starts
// it with, and the parameter file named there.
#include <optional>
#include <string>
#include <string_view>

namespace ql::frame {

inline constexpr std::string_view kChkPrefix = "QLCHK32\\QUILLO;";
inline constexpr std::string_view kChkPluginPrefix = "QLCHK32\\QUILLO\\PLUGIN;";
inline constexpr std::string_view kSndPrefix = "QLSND32\\QUILLO;";
inline constexpr std::string_view kSuffix = "\\EC";

enum class ChkStartForm {
  Shell,       // started by the main program with a parameter file
  Plugin,      // mailbox manager started as plug-in, positional parameter file
  StandAlone,  // anything else
};

struct ChkCommandLine {
  ChkStartForm form = ChkStartForm::StandAlone;
  std::string paramFile;  // forms Shell and Plugin
};

// The arguments after the program name of a raw process command line (quoted or not).
std::string argumentsOf(std::string_view rawCommandLine);

ChkCommandLine parseChkCommandLine(std::string_view args);

// The parameter file of a send module start, or nothing for an invalid call.
std::optional<std::string> parseSndCommandLine(std::string_view args);

// The argument a starter passes: prefix (with its ";"), the file path, "\EC".
std::string moduleArguments(std::string_view prefix, std::string_view paramFile);

}  // namespace ql::frame
