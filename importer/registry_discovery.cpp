#include "importer/registry_discovery.h"

#include <cstdlib>

#include "base/files.h"
#include "importer/folder_listing.h"

namespace ql::importer {

namespace {

const std::string kNetscapeUsers = "\\Software\\Netscape\\Netscape Navigator\\biff\\users";

std::string withSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += kPathSeparator;
  return dir;
}

bool isDirectory(const std::string& path) { return pathExists(path) && !fileExists(path); }

}  // namespace

std::vector<NetscapeProfile> netscape4Profiles(UserRegistry& registry) {
  std::vector<NetscapeProfile> profiles;
  for (const std::string& p : registry.subkeys(kNetscapeUsers))
    profiles.push_back({p, registry.subkeys(kNetscapeUsers + "\\" + p + "\\servers")});
  return profiles;
}

std::string netscape4FolderDir(UserRegistry& registry, const std::string& profile, const std::string& server) {
  std::string popstate = registry.value(kNetscapeUsers + "\\" + profile + "\\servers\\" + server, "popstatePath").textOr("");
  if (popstate.empty() || !fileExists(popstate)) return "";
  std::size_t cut = popstate.find_last_of("\\/");
  return cut == std::string::npos ? "" : popstate.substr(0, cut + 1);
}

std::string mozillaProfileRoot(UserRegistry& registry) {
  std::string appData =
      registry.value("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData").textOr("");
  if (appData.empty() || !isDirectory(appData)) return "";
  return withSeparator(appData) + "Mozilla" + kPathSeparator + "Profiles" + kPathSeparator;
}

std::vector<OutlookExpressIdentity> outlookExpressIdentities(UserRegistry& registry) {
  std::vector<OutlookExpressIdentity> identities;
  for (const std::string& key : registry.subkeys("\\Identities")) {
    if (key.empty() || key[0] != '{') continue;
    identities.push_back({key, registry.value("\\Identities\\" + key, "Username").textOr(key)});
  }
  return identities;
}

std::string outlookExpressStoreDir(UserRegistry& registry, const std::string& identityKey) {
  std::string root =
      registry.value("\\Identities\\" + identityKey + "\\Software\\Microsoft\\Outlook Express\\5.0", "Store Root").textOr("");
  root = expandEnvironment(root);
  if (root.size() > 1023) root.resize(1023);
  if (root.empty() || !isDirectory(root)) return "";
  return withSeparator(root);
}

std::string expandEnvironment(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find('%', i);
    std::size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
    if (close == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    out.append(text, i, open - i);
    std::string name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out += value;
      i = close + 1;
    } else {
      // not a variable: the first "%" stays, the second may open one
      out += '%';
      out.append(name);
      i = close;
    }
  }
  return out;
}

}  // namespace ql::importer
