#pragma once
// The other mail programs' places as their registry entries under HKEY_CURRENT_USER tell them:
// Netscape 4 profiles and servers, the Mozilla profile root, Outlook Express identities and
// their store directories. Key paths have one leading backslash.
#include <string>
#include <vector>

#include "base/registry_value.h"

namespace ql::importer {

// HKEY_CURRENT_USER as the discovery reads it.
class UserRegistry {
 public:
  virtual ~UserRegistry() = default;
  virtual RegistryValue value(const std::string& key, const std::string& name) = 0;
  virtual std::vector<std::string> subkeys(const std::string& key) = 0;
};

struct NetscapeProfile {
  std::string name;
  std::vector<std::string> servers;
};
std::vector<NetscapeProfile> netscape4Profiles(UserRegistry& registry);
// The directory (with separator) of the server's "popstatePath" file; empty when that file is
// not there.
std::string netscape4FolderDir(UserRegistry& registry, const std::string& profile, const std::string& server);

// "<AppData>\Mozilla\Profiles\" when the shell folder "AppData" is named and exists, else empty.
std::string mozillaProfileRoot(UserRegistry& registry);

struct OutlookExpressIdentity {
  std::string key;   // "{...}"
  std::string user;  // "Username", the key when missing
};
std::vector<OutlookExpressIdentity> outlookExpressIdentities(UserRegistry& registry);
// The identity's "Store Root" with environment variables expanded, with separator; empty when
// the directory is not there.
std::string outlookExpressStoreDir(UserRegistry& registry, const std::string& identityKey);

// "%NAME%" replaced by the variable's value; unknown names stay as they are.
std::string expandEnvironment(const std::string& text);

}  // namespace ql::importer
