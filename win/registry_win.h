#pragma once
// Reading the registry as the client's registry component does: a root by number (0 classes
// root, 1 current config, 2 current user, 3 dyn data, 4 local machine, 5 users) and a key path
// with one leading backslash. The key is opened for each access and closed again.
#include <windows.h>

#include <string>
#include <vector>

#include "base/registry_value.h"

namespace ql::win {

HKEY registryRoot(int number);

class RegistryKey {
 public:
  RegistryKey(int root, std::string path);

  // Each level of the path exists.
  bool exists() const;
  // A value: missing when the key or the value is missing.
  RegistryValue value(const std::string& name) const;
  // The names of the subkeys (empty names left out).
  std::vector<std::string> subkeyNames() const;

  // For tests and installers: writes a text or a number, creating the key.
  bool setText(const std::string& name, const std::string& text) const;
  bool setNumber(const std::string& name, DWORD number) const;
  // Removes the key with everything below it.
  bool removeTree() const;

 private:
  std::string subPath() const;  // without the leading backslash
  HKEY root_;
  std::string path_;
};

}  // namespace ql::win
