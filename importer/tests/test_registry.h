#pragma once
// HKEY_CURRENT_USER as the discovery tests write it: under Wine the test prefix's real registry
// (the tests run alone in it), natively a map.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "importer/registry_discovery.h"

#ifdef _WIN32
#include "importer/registry_discovery_win.h"
#include "win/registry_win.h"
#endif

namespace ql::importer {

#ifdef _WIN32
// The real registry of the test prefix (the tests run alone in it): the other programs' keys
// are removed again, the shell folders get their old values back.
class TestRegistry {
 public:
  ~TestRegistry() {
    for (const char* top : {"\\Software\\Netscape", "\\Identities", "\\Software\\Qualcomm", "\\Software\\Opera Software"}) win::RegistryKey(2, top).removeTree();
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) win::RegistryKey(2, it->key).setText(it->name, it->text);
  }
  void set(const std::string& key, const std::string& name, const std::string& text) {
    if (key.rfind("\\Software\\Microsoft", 0) == 0) saved_.push_back({key, name, win::RegistryKey(2, key).value(name).text});
    ASSERT_TRUE(win::RegistryKey(2, key).setText(name, text)) << key;
  }
  void setNumber(const std::string& key, const std::string& name, std::uint32_t n) { win::RegistryKey(2, key).setNumber(name, n); }
  UserRegistry& reader() { return reader_; }

 private:
  struct Saved {
    std::string key, name, text;
  };
  std::vector<Saved> saved_;
  SystemUserRegistry reader_;
};
#else
// Keys as a map of paths; a key's subkeys are the paths one level below it.
class TestRegistry : public UserRegistry {
 public:
  void set(const std::string& key, const std::string& name, const std::string& text) {
    values_[key][name] = RegistryValue{RegistryValue::Kind::Text, text, 0, {}};
  }
  void setNumber(const std::string& key, const std::string& name, std::uint32_t n) {
    values_[key][name] = RegistryValue{RegistryValue::Kind::Number, std::to_string(n), n, {}};
  }
  UserRegistry& reader() { return *this; }
  RegistryValue value(const std::string& key, const std::string& name) override {
    auto k = values_.find(key);
    if (k == values_.end()) return {};
    auto v = k->second.find(name);
    return v == k->second.end() ? RegistryValue{} : v->second;
  }
  std::vector<std::string> subkeys(const std::string& key) override {
    std::vector<std::string> names;
    for (const auto& [path, _] : values_) {
      if (path.size() <= key.size() + 1 || path.compare(0, key.size() + 1, key + "\\") != 0) continue;
      std::string rest = path.substr(key.size() + 1);
      std::string name = rest.substr(0, rest.find('\\'));
      if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
  }

 private:
  std::map<std::string, std::map<std::string, RegistryValue>> values_;
};
#endif

}  // namespace ql::importer
