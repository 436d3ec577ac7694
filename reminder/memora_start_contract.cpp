/*
 * Pure string helpers for starting Memora: switches are found by case-insensitive substring
 * search, the program folder is given a closing backslash and loses a last "Plugins\" folder, and
 * the memshow path and arguments are built from that folder.
 */
#include "reminder/memora_start_contract.h"

#include "base/text.h"

namespace ql::reminder {

Switches parseSwitches(std::string_view commandLine) {
  const std::string lower = toLowerAnsi(commandLine);
  Switches s;
  s.open = lower.find("/open") != std::string::npos;
  s.hide = lower.find("/hide") != std::string::npos;
  s.autoclose = lower.find("/autoclose") != std::string::npos;
  return s;
}

std::string memoraProgDir(std::string dir) {
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  constexpr std::string_view plugins = "Plugins\\";
  // "C:\Q\Plugins" becomes "C:\Q\Plugins\" and then "C:\Q\"; requiring a backslash before
  // "Plugins\" keeps a folder such as "C:\MyPlugins\" whole.
  if (dir.size() > plugins.size() && equalsNoCase(std::string_view(dir).substr(dir.size() - plugins.size()), plugins) &&
      dir[dir.size() - plugins.size() - 1] == '\\')
    dir.resize(dir.size() - plugins.size());
  return dir;
}

std::string memshowArguments(unsigned long long window, const std::string& progDir, const std::string& userDir,
                             const std::string& storePath) {
  return "MEMSHOW;" + std::to_string(window) + ";" + progDir + ";" + userDir + ";" + storePath + ";";
}

std::string memshowProgram(const std::string& progDir) { return progDir + "Plugins\\" + kShowProgram; }

}  // namespace ql::reminder
