#include "importer/program_folders.h"

#include <cstdio>

#include "base/files.h"
#include "importer/folder_listing.h"
#include "importer/ini_text.h"

namespace ql::importer {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool endsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (upper(text[text.size() - end.size() + i]) != upper(end[i])) return false;
  return true;
}

bool equalNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && endsWithNoCase(a, b); }

std::string withSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += kPathSeparator;
  return dir;
}

bool isDirectory(const std::string& path) { return pathExists(path) && !fileExists(path); }

std::string readIni(const std::string& path) {
  FileReadResult r = readWholeFile(path);
  return r.ok ? r.bytes : std::string();
}

const std::string kEudoraKey = "\\Software\\Qualcomm\\Eudora";
// Registry-spelt paths longer than this are no Windows paths.
constexpr std::size_t kMaxPath = 260;

void fillEudora(const std::string& dir, const std::string& prefix, std::vector<SourceNode>& into) {
  const std::vector<DirEntry> entries = listDirectory(dir);
  for (const DirEntry& e : entries)
    if (!e.directory && e.name[0] != '.' && endsWithNoCase(e.name, ".mbx")) {
      std::string name = e.name.substr(0, e.name.size() - 4);
      into.push_back({name, NodeState::EudoraMailbox, prefix + e.name, {}});
    }
  for (const DirEntry& e : entries)
    if (e.directory && e.name[0] != '.' && endsWithNoCase(e.name, ".fol")) {
      SourceNode node{e.name.substr(0, e.name.size() - 4), NodeState::EudoraFolder, prefix + e.name, {}};
      fillEudora(dir + e.name + kPathSeparator, prefix + e.name + kPathSeparator, node.children);
      into.push_back(std::move(node));
    }
}

// Fills `into` from an Opera folder directory; `data` receives the directory's own shown name.
void fillOpera(const std::string& dir, const std::string& prefix, std::string* shown, std::vector<SourceNode>& into,
               int depth) {
  const std::string ini = dir + "FOLDER.INI";
  if (!fileExists(ini) || depth > 64) return;
  const std::string text = readIni(ini);
  if (shown) *shown = iniValue(text, "Settings", "Foldername", *shown);
  for (const std::string& box : iniSectionLines(text, "MAILBOXES"))
    if (isPlainName(box)) into.push_back({box, NodeState::OperaMailbox, prefix + box + ".mbs", {}});
  for (const std::string& sub : iniSectionLines(text, "SUB FOLDERS")) {
    if (!isPlainName(sub) || !isDirectory(dir + sub)) continue;
    const std::string subPrefix = prefix + sub + kPathSeparator;
    // without a "FOLDER.INI" the node keeps its text and names "<text>.mbs" beside its siblings
    SourceNode node{sub, NodeState::OperaSubFolder, prefix + sub + ".mbs", {}};
    if (fileExists(dir + sub + kPathSeparator + "FOLDER.INI")) node.path = subPrefix + sub + ".mbs";
    fillOpera(dir + sub + kPathSeparator, subPrefix, &node.text, node.children, depth + 1);
    into.push_back(std::move(node));
  }
}

}  // namespace

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string_view::npos;
}

std::string eudoraBaseDir(UserRegistry& registry, const std::string& given, const std::string& previous) {
  bool present = false;
  for (const std::string& k : registry.subkeys("\\Software\\Qualcomm"))
    if (equalNoCase(k, "Eudora")) present = true;
  if (!present || !given.empty()) return given.empty() ? given : withSeparator(given);
  std::string base = previous;
  for (const std::string& k : registry.subkeys(kEudoraKey)) {
    if (k.size() != 2 || k[1] != ':') continue;
    base = k + "\\";
    for (;;) {
      const std::vector<std::string> below = registry.subkeys(kEudoraKey + "\\" + base.substr(0, base.size() - 1));
      if (below.empty() || base.size() + below.front().size() + 1 > kMaxPath) break;
      base += below.front() + "\\";
    }
    break;
  }
  return base;
}

std::vector<SourceNode> eudoraTree(const std::string& baseDir) {
  std::vector<SourceNode> roots;
  if (!baseDir.empty()) fillEudora(withSeparator(baseDir), "", roots);
  return roots;
}

std::string pegasusFolderName(std::string_view header) {
  header = header.substr(0, 32);
  return std::string(header.substr(0, header.find('\0')));
}

std::vector<SourceNode> pegasusTree(const std::string& dir) {
  std::vector<SourceNode> roots;
  if (dir.empty() || !isDirectory(dir)) return roots;
  const std::string base = withSeparator(dir);
  for (const DirEntry& e : listDirectory(base)) {
    if (e.directory || !endsWithNoCase(e.name, ".pmm")) continue;
    std::string name;
    // the header alone: a folder file may be large
    if (std::FILE* f = std::fopen((base + e.name).c_str(), "rb")) {
      char header[32];
      const std::size_t n = std::fread(header, 1, sizeof header, f);
      std::fclose(f);
      name = pegasusFolderName(std::string_view(header, n));
    }
    roots.push_back({name.empty() ? e.name : name, NodeState::None, e.name, {}});
  }
  return roots;
}

std::string operaMailRoot(UserRegistry& registry) {
  std::string last = registry.value("\\Software\\Opera Software", "Last Directory").textOr("");
  if (last.empty() || !isDirectory(last)) return "";
  last = withSeparator(last);
  std::string root = last + "Mail";
  if (fileExists(last + "Opera6.ini")) root = iniValue(readIni(last + "Opera6.ini"), "Mail", "Mail Root Directory", root);
  return withSeparator(root);
}

std::vector<std::string> operaAccounts(const std::string& mailRoot) {
  std::vector<std::string> accounts;
  if (mailRoot.empty() || !fileExists(mailRoot + "Accounts.ini")) return accounts;
  for (const std::string& line : iniSectionLines(readIni(mailRoot + "Accounts.ini"), "ACCOUNTS"))
    if (isPlainName(line)) accounts.push_back(line);
  return accounts;
}

std::vector<SourceNode> operaTree(const std::string& mailRoot, const std::string& account) {
  std::vector<SourceNode> roots;
  if (mailRoot.empty() || !isPlainName(account)) return roots;
  fillOpera(withSeparator(mailRoot) + account + kPathSeparator, "", nullptr, roots, 0);
  return roots;
}

}  // namespace ql::importer
