/*
 * Implements UserRegistry by opening a win::RegistryKey on the current-user hive for each call,
 * then reading one value or the subkey names.
 */
#include "importer/registry_discovery_win.h"

#include "win/registry_win.h"

namespace ql::importer {

namespace {
constexpr int kCurrentUser = 2;
}

RegistryValue SystemUserRegistry::value(const std::string& key, const std::string& name) {
  return win::RegistryKey(kCurrentUser, key).value(name);
}

std::vector<std::string> SystemUserRegistry::subkeys(const std::string& key) {
  return win::RegistryKey(kCurrentUser, key).subkeyNames();
}

}  // namespace ql::importer
