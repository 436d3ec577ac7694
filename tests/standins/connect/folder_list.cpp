#include "tests/standins/connect/folder_list.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace ql::standin {
namespace {
std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
}  // namespace

std::vector<ClientFolder> parseFolderList(const std::string& text) {
  std::vector<ClientFolder> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto t1 = line.find('\t');
    const auto t2 = t1 == std::string::npos ? std::string::npos : line.find('\t', t1 + 1);
    if (t2 == std::string::npos) continue;
    ClientFolder f;
    f.level = std::atoi(line.substr(0, t1).c_str());
    f.name = line.substr(t1 + 1, t2 - t1 - 1);
    f.dir = line.substr(t2 + 1);
    out.push_back(std::move(f));
  }
  return out;
}

std::string formatFolderList(const std::vector<ClientFolder>& folders) {
  std::string out;
  for (const auto& f : folders) out += std::to_string(f.level) + "\t" + f.name + "\t" + f.dir + "\r\n";
  return out;
}

std::vector<ClientFolder> initialFolders() {
  return {{0, "Archiv", "F1"},      {1, "2003", "F2"},        {0, "Gesendet", "F3"},
          {0, "Postausgang", "F4"}, {0, "Posteingang", "F5"}, {1, "Privat", "F6"}};
}

int addFolder(std::vector<ClientFolder>& folders, int parent, const std::string& name) {
  if (parent < 1 || parent > static_cast<int>(folders.size())) return 0;
  const int parentLevel = folders[parent - 1].level;
  std::size_t at = static_cast<std::size_t>(parent);
  // among the parent's children in alphabetical order, as the client keeps its folders
  while (at < folders.size() && folders[at].level > parentLevel) {
    if (folders[at].level == parentLevel + 1 && lowered(folders[at].name) > lowered(name)) break;
    ++at;
  }
  std::set<std::string> dirs;
  for (const auto& f : folders) dirs.insert(f.dir);
  std::string dir;
  for (int n = static_cast<int>(folders.size()) + 1;; ++n) {
    dir = "F" + std::to_string(n);
    if (!dirs.count(dir)) break;
  }
  folders.insert(folders.begin() + static_cast<long>(at), ClientFolder{parentLevel + 1, name, dir});
  return static_cast<int>(at) + 1;
}

bool acceptableFolderName(const std::string& name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  for (unsigned char c : name)
    if (c < 32 || std::string("\\/:*?\"<>|\t").find(static_cast<char>(c)) != std::string::npos) return false;
  return true;
}

}  // namespace ql::standin
