#include "tests/standins/connect/folder_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ql::standin {
namespace {

std::string names(const std::vector<ClientFolder>& folders) {
  std::string out;
  for (const auto& f : folders) out += std::to_string(f.level) + f.name + " ";
  return out;
}

TEST(ClientFolderList, NewFoldersTakeTheirAlphabeticalPlaceAmongTheParentsChildren) {
  struct Case {
    int parent;
    std::string name;
    int number;
    std::string after;
  };
  const Case cases[] = {
      {1, "Importiert", 3, "0Archiv 12003 1Importiert 0Gesendet 0Postausgang 0Posteingang 1Privat "},
      {1, "1999", 2, "0Archiv 11999 12003 0Gesendet 0Postausgang 0Posteingang 1Privat "},
      {5, "alt", 6, "0Archiv 12003 0Gesendet 0Postausgang 0Posteingang 1alt 1Privat "},
      {6, "Kind", 7, "0Archiv 12003 0Gesendet 0Postausgang 0Posteingang 1Privat 2Kind "},
      {2, "Tief", 3, "0Archiv 12003 2Tief 0Gesendet 0Postausgang 0Posteingang 1Privat "},
      {0, "Nichts", 0, "0Archiv 12003 0Gesendet 0Postausgang 0Posteingang 1Privat "},
      {7, "Nichts", 0, "0Archiv 12003 0Gesendet 0Postausgang 0Posteingang 1Privat "},
  };
  for (const auto& c : cases) {
    auto folders = initialFolders();
    EXPECT_EQ(addFolder(folders, c.parent, c.name), c.number) << c.name;
    EXPECT_EQ(names(folders), c.after) << c.name;
    if (c.number > 0) {
      EXPECT_EQ(folders[c.number - 1].dir, "F7") << c.name;
    }
  }
}

TEST(ClientFolderList, FileRoundTripAndNames) {
  auto folders = initialFolders();
  addFolder(folders, 1, "Neu");
  const auto back = parseFolderList(formatFolderList(folders));
  EXPECT_EQ(names(back), names(folders));
  ASSERT_EQ(back.size(), folders.size());
  for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].dir, folders[i].dir);
  EXPECT_TRUE(parseFolderList("kaputt\r\n").empty());

  const std::pair<const char*, bool> nameCases[] = {
      {"Neuer Ordner", true}, {"", false}, {" vorne", false}, {"hinten ", false},
      {"a/b", false},         {"a\\b", false}, {"was?", false}, {"2003", true},
  };
  for (const auto& [name, ok] : nameCases) EXPECT_EQ(acceptableFolderName(name), ok) << name;
}

}  // namespace
}  // namespace ql::standin
