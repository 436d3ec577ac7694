#pragma once
// How qlsnd32 is started: its command line and the keys of its parameter file. The main program
// and the tests start it by this contract.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ql::send {

inline constexpr std::string_view kSndPrefix = "QLSND32\\QUILLO;";

// The parameter file of a send module start, or nothing for an invalid call.
std::optional<std::string> parseSndCommandLine(std::string_view args);

struct SndParams {
  std::string progDir, userDir, sendDir;
  std::int64_t actHwnd = 0;
  std::string socketStart;
};

SndParams parseSndParams(std::string_view params);

}  // namespace ql::send
