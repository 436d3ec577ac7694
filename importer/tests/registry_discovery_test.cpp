/*
 * Tests the discovery of mail programs' data in the current user's registry: Netscape 4 profiles
 * with their servers and folder directories, the Mozilla profile root below the AppData shell
 * folder, Outlook Express identities with their store directories, and %NAME% environment
 * expansion. Each test writes keys with TestRegistry::set and hands reg.reader() to the function
 * under test. Results are checked against files and directories that are created in a TempDir, or
 * deliberately left missing there.
 */
#include "importer/registry_discovery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/tests/temp_dir.h"
#include "importer/folder_listing.h"
#include "importer/tests/test_registry.h"

namespace ql::importer {
namespace {

// The platform's path separator as a one-character string, used to build the expected directory
// paths that end in a separator.
const std::string S(1, kPathSeparator);
const std::string kUsers = "\\Software\\Netscape\\Netscape Navigator\\biff\\users";

TEST(RegistryDiscovery, Netscape4ProfilesServersAndFolderDirectory) {
  ql::testing::TempDir dir;
  std::string popstate = dir.write("popstate.dat", "x");
  TestRegistry reg;
  reg.set(kUsers + "\\anna\\servers\\pop.example.org", "popstatePath", popstate);
  // The second server of anna points at a file that is never created. bernd's only server has an
  // empty path.
  reg.set(kUsers + "\\anna\\servers\\mail.example.com", "popstatePath", dir.file("fehlt.dat"));
  reg.set(kUsers + "\\bernd\\servers\\pop.example.net", "popstatePath", "");
  auto profiles = netscape4Profiles(reg.reader());
  // Both users count as profiles, whether or not their popstate files exist.
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].name, "anna");
  // The expected servers are in name order, "mail..." before "pop...", although they were written
  // the other way round.
  EXPECT_EQ(profiles[0].servers, (std::vector<std::string>{"mail.example.com", "pop.example.org"}));
  EXPECT_EQ(profiles[1].name, "bernd");
  // The folder directory is the directory holding the existing popstate file. A missing file, an
  // empty path or an unknown user all give "".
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
  // The value is written before the directory exists, so the existence check is made at call time,
  // not when the value is set.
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
  // This key has a Username but is expected to stay out of the identity list.
  reg.set("\\Identities\\Kein Konto", "Username", "wird nicht gezeigt");
#ifdef _WIN32
  // The variable must be set before the store directory is looked up, because the Store Root value
  // is expanded then.
  _putenv_s("QL_TEST_STORE", dir.dir().c_str());
#else
  setenv("QL_TEST_STORE", dir.dir().c_str(), 1);
#endif
  auto identities = outlookExpressIdentities(reg.reader());
  // Default User ID is a value of \Identities itself and adds no identity of its own.
  ASSERT_EQ(identities.size(), 2u);
  EXPECT_EQ(identities[0].key, anna);
  EXPECT_EQ(identities[0].user, "Anna Beispiel");
  EXPECT_EQ(identities[1].key, ohne);
  // An identity without a Username shows its key as the user.
  EXPECT_EQ(identities[1].user, ohne);
  EXPECT_EQ(outlookExpressStoreDir(reg.reader(), anna), dir.file("Store Anna") + S);
  // A Store Root naming a missing directory gives "".
  EXPECT_EQ(outlookExpressStoreDir(reg.reader(), ohne), "");
}

TEST(RegistryDiscovery, EnvironmentVariablesExpandLikeTheSystemDoes) {
#ifdef _WIN32
  _putenv_s("QL_TEST_A", "eins");
#else
  setenv("QL_TEST_A", "eins", 1);
#endif
  // An unset variable stays as written, as does a lone '%'. In "%%QL_TEST_A%" the first '%' is
  // kept and expansion starts at the second, giving "%eins".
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
