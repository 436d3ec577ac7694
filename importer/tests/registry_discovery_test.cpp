#include "importer/registry_discovery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/tests/temp_dir.h"
#include "importer/folder_listing.h"

#ifdef _WIN32
#include "importer/registry_discovery_win.h"
#include "win/registry_win.h"
#endif

namespace ql::importer {
namespace {

#ifdef _WIN32
// The real registry of the test prefix (the tests run alone in it): the other programs' keys
// are removed again, the shell folders get their old values back.
class TestRegistry {
 public:
  ~TestRegistry() {
    for (const char* top : {"\\Software\\Netscape", "\\Identities"}) win::RegistryKey(2, top).removeTree();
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

const std::string S(1, kPathSeparator);
const std::string kUsers = "\\Software\\Netscape\\Netscape Navigator\\biff\\users";

TEST(RegistryDiscovery, Netscape4ProfilesServersAndFolderDirectory) {
  ql::testing::TempDir dir;
  std::string popstate = dir.write("popstate.dat", "x");
  TestRegistry reg;
  reg.set(kUsers + "\\anna\\servers\\pop.example.org", "popstatePath", popstate);
  reg.set(kUsers + "\\anna\\servers\\mail.example.com", "popstatePath", dir.file("fehlt.dat"));
  reg.set(kUsers + "\\bernd\\servers\\pop.example.net", "popstatePath", "");
  auto profiles = netscape4Profiles(reg.reader());
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].name, "anna");
  EXPECT_EQ(profiles[0].servers, (std::vector<std::string>{"mail.example.com", "pop.example.org"}));
  EXPECT_EQ(profiles[1].name, "bernd");
  EXPECT_EQ(netscape4FolderDir(reg.reader(), "anna", "pop.example.org"), dir.dir());
  EXPECT_EQ(netscape4FolderDir(reg.reader(), "anna", "mail.example.com"), "");
  EXPECT_EQ(netscape4FolderDir(reg.reader(), "bernd", "pop.example.net"), "");
  EXPECT_EQ(netscape4FolderDir(reg.reader(), "carla", "x"), "");
}

TEST(RegistryDiscovery, MozillaProfileRootNeedsAnExistingAppData) {
  ql::testing::TempDir dir;
  TestRegistry reg;
  const std::string shell = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  reg.set(shell, "AppData", "");
  EXPECT_EQ(mozillaProfileRoot(reg.reader()), "");
  reg.set(shell, "AppData", dir.file("fehlt"));
  EXPECT_EQ(mozillaProfileRoot(reg.reader()), "");
  reg.set(shell, "AppData", dir.file("Anwendungsdaten"));
  std::filesystem::create_directories(dir.file("Anwendungsdaten"));
  EXPECT_EQ(mozillaProfileRoot(reg.reader()), dir.file("Anwendungsdaten") + S + "Mozilla" + S + "Profiles" + S);
}

TEST(RegistryDiscovery, OutlookExpressIdentitiesAndStores) {
  ql::testing::TempDir dir;
  std::filesystem::create_directories(dir.file("Store Anna"));
  TestRegistry reg;
  const std::string anna = "{11111111-2222-3333-4444-555555555555}", ohne = "{99999999-2222-3333-4444-555555555555}";
  reg.set("\\Identities\\" + anna, "Username", "Anna Beispiel");
  reg.set("\\Identities\\" + anna + "\\Software\\Microsoft\\Outlook Express\\5.0", "Store Root", "%QL_TEST_STORE%Store Anna");
  reg.set("\\Identities\\" + ohne + "\\Software\\Microsoft\\Outlook Express\\5.0", "Store Root", dir.file("fehlt"));
  reg.set("\\Identities", "Default User ID", anna);
  reg.set("\\Identities\\Kein Konto", "Username", "wird nicht gezeigt");
#ifdef _WIN32
  _putenv_s("QL_TEST_STORE", dir.dir().c_str());
#else
  setenv("QL_TEST_STORE", dir.dir().c_str(), 1);
#endif
  auto identities = outlookExpressIdentities(reg.reader());
  ASSERT_EQ(identities.size(), 2u);
  EXPECT_EQ(identities[0].key, anna);
  EXPECT_EQ(identities[0].user, "Anna Beispiel");
  EXPECT_EQ(identities[1].key, ohne);
  EXPECT_EQ(identities[1].user, ohne);
  EXPECT_EQ(outlookExpressStoreDir(reg.reader(), anna), dir.file("Store Anna") + S);
  EXPECT_EQ(outlookExpressStoreDir(reg.reader(), ohne), "");
}

TEST(RegistryDiscovery, EnvironmentVariablesExpandLikeTheSystemDoes) {
#ifdef _WIN32
  _putenv_s("QL_TEST_A", "eins");
#else
  setenv("QL_TEST_A", "eins", 1);
#endif
  const std::pair<const char*, const char*> cases[] = {
      {"%QL_TEST_A%\\Mail", "eins\\Mail"},
      {"a%QL_TEST_A%b%QL_TEST_A%", "aeinsbeins"},
      {"%QL_NICHT_GESETZT%\\x", "%QL_NICHT_GESETZT%\\x"},
      {"100%", "100%"},
      {"%%QL_TEST_A%", "%eins"},
      {"", ""},
  };
  for (const auto& [text, expanded] : cases) EXPECT_EQ(expandEnvironment(text), expanded) << text;
}

}  // namespace
}  // namespace ql::importer
