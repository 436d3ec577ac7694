/*
 * Finds the folders of other mail programs by listing directories through listDirectory.
 * mailFolderTree builds a folder tree breadth-first from a queue of directories still to list. The
 * profile functions walk a profile root and compose the path of a server's folder directory.
 * prefsMailServers scans a preferences text for user_pref calls, and outlookExpressFolders picks
 * the folder files out of a store directory. Extension and name checks ignore ASCII case, and
 * withSeparator lets callers pass directories with or without a trailing separator.
 */
#include "importer/discovery.h"

#include <deque>

#include "importer/folder_listing.h"

namespace ql::importer {

namespace {

// ASCII only: every byte outside a to z is unchanged, so code-page letters compare exactly.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Case does not matter in file names on the system the other programs ran on.
bool endsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (upper(text[text.size() - end.size() + i]) != upper(end[i])) return false;
  return true;
}

// With equal sizes, a suffix match covers the whole text.
bool equalNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && endsWithNoCase(a, b); }

std::string withSeparator(std::string dir) {
  // A trailing '/' is accepted on either platform; an empty dir stays empty.
  if (!dir.empty() && dir.back() != kPathSeparator && dir.back() != '/') dir += kPathSeparator;
  return dir;
}

}  // namespace

std::vector<FolderNode> mailFolderTree(const std::string& folderDir, std::string_view indexExtension) {
  std::vector<FolderNode> roots;
  // A directory still to list, the vector its folders go into, and the path prefix of those
  // folders.
  struct Pending {
    std::string dir;
    std::vector<FolderNode>* into;
    std::string prefix;
  };
  std::deque<Pending> queue{{withSeparator(folderDir), &roots, ""}};
  while (!queue.empty()) {
    // Copied, because pop_front destroys the queued element.
    Pending p = queue.front();
    queue.pop_front();
    for (const DirEntry& e : listDirectory(p.dir)) {
      // Only extensionless files are folders, so "Inbox.msf" and the directory "Inbox.sbd" are
      // skipped.
      if (e.directory || e.name.find('.') != std::string::npos) continue;
      // With prefix "Inbox.sbd/" and name "Work", the path becomes "Inbox.sbd/Work".
      p.into->push_back({e.name, p.prefix + e.name, {}});
    }
    // the list is complete: pointers to its nodes stay valid from here on
    for (FolderNode& node : *p.into) {
      std::string sub = p.dir + node.name + ".sbd" + kPathSeparator;
      bool indexed = false;
      // A subdirectory without a file ending in indexExtension is not searched, even when it
      // exists.
      for (const DirEntry& e : listDirectory(sub))
        if (!e.directory && endsWithNoCase(e.name, indexExtension)) indexed = true;
      if (indexed) queue.push_back({sub, &node.children, node.path + ".sbd" + kPathSeparator});
    }
  }
  return roots;
}

std::vector<MozillaProfile> mozillaProfiles(const std::string& profileRoot) {
  std::vector<MozillaProfile> profiles;
  std::string root = withSeparator(profileRoot);
  for (const DirEntry& p : listDirectory(root)) {
    // Names starting with '.' are skipped, here and in the two inner listings.
    if (p.name[0] == '.') continue;
    MozillaProfile profile{p.name, "", {}};
    // The first entry in the listing's name order becomes innerDir, whether it is a file or a
    // directory.
    for (const DirEntry& inner : listDirectory(root + p.name)) {
      if (inner.name[0] != '.') {
        profile.innerDir = inner.name;
        break;
      }
    }
    // A profile without an inner directory is still returned, with no servers.
    if (!profile.innerDir.empty()) {
      std::string mail = root + p.name + kPathSeparator + profile.innerDir + kPathSeparator + "Mail";
      for (const DirEntry& s : listDirectory(mail))
        if (s.name[0] != '.') profile.servers.push_back(s.name);
    }
    profiles.push_back(profile);
  }
  return profiles;
}

std::string mozillaFolderDir(const std::string& profileRoot, const MozillaProfile& profile, const std::string& server) {
  return withSeparator(profileRoot) + profile.name + kPathSeparator + profile.innerDir + kPathSeparator + "Mail" +
         kPathSeparator + server + kPathSeparator;
}

namespace {

// A JavaScript string literal at text[i] (its opening quote); the value unescaped, i behind it.
bool stringLiteral(std::string_view text, size_t& i, std::string& value) {
  // Either quote may open a literal. A backslash takes the next character as it stands, except
  // that n and t become a newline and a tab, so 'C:\\Mail' yields C:\Mail.
  if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return false;
  char quote = text[i++];
  value.clear();
  while (i < text.size() && text[i] != quote) {
    char c = text[i++];
    if (c == '\\' && i < text.size()) {
      c = text[i++];
      if (c == 'n') c = '\n';
      else if (c == 't') c = '\t';
    }
    value += c;
  }
  // An unterminated literal fails, and value holds only the part read so far.
  if (i >= text.size()) return false;
  ++i;
  return true;
}

void skipBlanks(std::string_view text, size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
}

}  // namespace

std::vector<PrefsServer> prefsMailServers(std::string_view prefs) {
  std::vector<PrefsServer> servers;
  // Finds the server for key or appends a new one; each returned reference is used at once, before
  // the next push_back could move it.
  auto server = [&](const std::string& key) -> PrefsServer& {
    for (auto& s : servers)
      if (s.key == key) return s;
    servers.push_back({key, "", ""});
    return servers.back();
  };
  const std::string_view call = "user_pref(";
  // Searching again from at + 1 finds every later call.
  for (size_t at = prefs.find(call); at != std::string_view::npos; at = prefs.find(call, at + 1)) {
    // only calls at the start of a line: a commented-out one or one inside a value is no setting
    size_t lineStart = prefs.rfind('\n', at);
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    // Only blanks may come before the call on its line, so "// user_pref(" is skipped.
    if (prefs.substr(lineStart, at - lineStart).find_first_not_of(" \t") != std::string_view::npos) continue;
    size_t i = at + call.size();
    std::string name, value;
    skipBlanks(prefs, i);
    if (!stringLiteral(prefs, i, name)) continue;
    skipBlanks(prefs, i);
    if (i >= prefs.size() || prefs[i] != ',') continue;
    ++i;
    skipBlanks(prefs, i);
    if (!stringLiteral(prefs, i, value)) continue;
    const std::string prefix = "mail.server.";
    // From "mail.server.server2.directory", key is "server2" and field "directory"; a later
    // setting for the same key and field overwrites the earlier one.
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    size_t dot = name.find('.', prefix.size());
    if (dot == std::string::npos) continue;
    std::string key = name.substr(prefix.size(), dot - prefix.size());
    std::string field = name.substr(dot + 1);
    if (field == "directory") server(key).directory = value;
    else if (field == "hostname") server(key).hostname = value;
  }
  // Servers without a directory are dropped, and the order of first mention is kept.
  std::vector<PrefsServer> withDirectory;
  for (auto& s : servers)
    if (!s.directory.empty()) withDirectory.push_back(s);
  return withDirectory;
}

std::vector<std::string> outlookExpressFolders(const std::string& storeDir) {
  std::vector<std::string> folders;
  for (const DirEntry& e : listDirectory(storeDir)) {
    // The extension test ignores case, so "Inbox.DBX" counts; substr drops its last four
    // characters.
    if (e.directory || e.name[0] == '.' || !endsWithNoCase(e.name, ".dbx") || equalNoCase(e.name, "POP3UIDL.DBX")) continue;
    folders.push_back(e.name.substr(0, e.name.size() - 4));
  }
  return folders;
}

}  // namespace ql::importer
