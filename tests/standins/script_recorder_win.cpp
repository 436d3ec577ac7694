#include "tests/standins/script_recorder_win.h"

#include <windows.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace ql::standin {
namespace {

std::string readAll(const std::string& path, bool* ok = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (ok) *ok = bool(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ownFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path, n);
  return p.substr(0, p.find_last_of('\\') + 1);
}

std::string longPathOf(const std::string& path) {
  char buffer[MAX_PATH * 2];
  DWORD n = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
  return n && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::string scriptArgument(const std::string& commandLine) {
  auto at = commandLine.find("script=");
  if (at == std::string::npos) return {};
  auto end = commandLine.rfind(';');
  if (end == std::string::npos || end < at + 7) return {};
  return commandLine.substr(at + 7, end - at - 7);
}

int recordScript(const std::string& commandLine, const std::string& scriptPath) {
  std::string records = ownFolder() + "records\\";
  CreateDirectoryA(records.c_str(), nullptr);
  std::string folder;
  for (int n = 1;; ++n) {
    folder = records + std::to_string(n) + "\\";
    if (CreateDirectoryA(folder.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 2;
  }
  // the arguments after the (possibly quoted) program name
  std::string args = commandLine;
  if (!args.empty() && args[0] == '"') args = args.substr(args.find('"', 1) + 1);
  else args = args.substr(std::min(args.size(), args.find(' ')));
  while (!args.empty() && args[0] == ' ') args.erase(0, 1);
  writeAll(folder + "args.txt", args);

  bool readOk = false;
  std::string script = readAll(scriptPath, &readOk);
  if (!readOk) {
    writeAll(folder + "error.txt", "script not readable: " + scriptPath);
    writeAll(folder + "done", "");
    return 1;
  }
  writeAll(folder + "script", script);

  // header lines up to the empty line
  std::vector<std::string> copies;
  bool delScript = false, delAttach = false;
  std::size_t pos = 0;
  while (pos < script.size()) {
    std::size_t end = script.find("\r\n", pos);
    if (end == std::string::npos) break;
    std::string line = script.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) break;
    if (line == "X-NMS-DelScript: 1;") delScript = true;
    if (line == "X-NMS-DelAttach: 1;") delAttach = true;
    if (line.rfind("X-NMS-Attach: ", 0) == 0) copies.push_back(line.substr(14));
  }
  std::string info;
  std::vector<std::string> longPaths;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    std::string value = copies[i];
    auto semi = value.find(';');
    std::string shortPath = value.substr(0, semi);
    std::string longPath = semi == std::string::npos ? "" : value.substr(semi + 1, value.size() - semi - 2);
    longPaths.push_back(longPath);
    writeAll(folder + "attach" + std::to_string(i + 1), readAll(longPath));
    bool same = lstrcmpiA(longPathOf(shortPath).c_str(), longPathOf(longPath).c_str()) == 0 && exists(shortPath);
    info += std::to_string(i + 1) + ";" + (exists(shortPath) ? "1" : "0") + ";" + (same ? "1" : "0") + ";" +
            (exists(longPath) ? "1" : "0") + "\r\n";
  }
  writeAll(folder + "attachments.txt", info);
  if (delAttach)
    for (const std::string& p : longPaths) DeleteFileA(p.c_str());
  if (delScript) DeleteFileA(scriptPath.c_str());
  writeAll(folder + "done", "");
  return 0;
}

}  // namespace ql::standin
