// The Opera folder reader over an arbitrary "FOLDER.INI" (in the account directory and in its
// sub folder "a"): every node's path stays below the account directory, names no drive and
// climbs no level, and the ini lines come back without line ends.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "importer/ini_text.h"
#include "importer/program_folders.h"

namespace {

std::string root() {
  static const std::string dir = [] {
    auto base = std::filesystem::temp_directory_path() / ("qlopera_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(base / "acc" / "a");
    std::filesystem::create_directories(base / "outside");
    return base.string() + "/";
  }();
  return dir;
}

void check(const std::vector<ql::importer::SourceNode>& nodes) {
  for (const auto& n : nodes) {
    const std::string& p = n.path;
    if (p.empty() || p[0] == '/' || p.find(':') != std::string::npos || p.find('\\') != std::string::npos) std::abort();
    size_t start = 0;
    while (start <= p.size()) {
      size_t end = p.find('/', start);
      if (end == std::string::npos) end = p.size();
      const std::string part = p.substr(start, end - start);
      if (part.empty() || part == "..") std::abort();
      start = end + 1;
    }
    check(n.children);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string ini(reinterpret_cast<const char*>(data), size);
  for (const char* section : {"MAILBOXES", "SUB FOLDERS", "Settings"})
    for (const std::string& line : ql::importer::iniSectionLines(ini, section))
      if (line.empty() || line.find_first_of("\r\n") != std::string::npos) std::abort();
  const std::string value = ql::importer::iniValue(ini, "Settings", "Foldername", "x");
  if (value.find_first_of("\r\n") != std::string::npos) std::abort();
  const std::string dir = root();
  std::ofstream(dir + "acc/FOLDER.INI", std::ios::binary) << ini;
  std::ofstream(dir + "acc/a/FOLDER.INI", std::ios::binary) << ini;
  check(ql::importer::operaTree(dir, "acc"));
  return 0;
}
