#pragma once
// Where other mail programs keep their folders: the folder trees of Netscape 4 and Mozilla
// (a folder file without extension, its subfolders in "<name>.sbd"), the Mozilla profiles, the
// mail servers a Mozilla "prefs.js" names, and the folder files of an Outlook Express store.
// Directories are given with a trailing separator.
#include <string>
#include <string_view>
#include <vector>

namespace ql::importer {

struct FolderNode {
  std::string name;
  // the folder file below the folder directory: its name, preceded by each ancestor's name followed
  // by ".sbd" and a separator
  std::string path;
  std::vector<FolderNode> children;
};

// Built breadth-first from folderDir: every file without extension becomes a folder; its
// "<name>.sbd" directory is searched too when it holds a file ending in indexExtension
// (".snm" for Netscape 4, ".msf" for Mozilla).
std::vector<FolderNode> mailFolderTree(const std::string& folderDir, std::string_view indexExtension);

struct MozillaProfile {
  std::string name;
  std::string innerDir;              // the profile's salted directory, e.g. "x1y2z3ab.slt"
  std::vector<std::string> servers;  // the entries of its "Mail" directory
};

// The profiles below profileRoot ("...\Mozilla\Profiles\"); names beginning with "." are left out.
std::vector<MozillaProfile> mozillaProfiles(const std::string& profileRoot);
// The folder directory of a profile's server.
std::string mozillaFolderDir(const std::string& profileRoot, const MozillaProfile& profile, const std::string& server);

struct PrefsServer {
  std::string key;        // "server1"
  std::string hostname;   // "mail.server.server1.hostname"
  std::string directory;  // "mail.server.server1.directory", unescaped
};

// The servers with a mail directory that a "prefs.js" text sets, in the order of their keys'
// first mention.
std::vector<PrefsServer> prefsMailServers(std::string_view prefsJs);

// The folder names (without ".dbx") of an Outlook Express store directory; the file of fetched
// message IDs, POP3UIDL.DBX, and names beginning with "." are no folders.
std::vector<std::string> outlookExpressFolders(const std::string& storeDir);

}  // namespace ql::importer
