#pragma once
// HKEY_CURRENT_USER through the shared registry reader.
#include "importer/registry_discovery.h"

namespace ql::importer {

class SystemUserRegistry : public UserRegistry {
 public:
  RegistryValue value(const std::string& key, const std::string& name) override;
  std::vector<std::string> subkeys(const std::string& key) override;
};

}  // namespace ql::importer
