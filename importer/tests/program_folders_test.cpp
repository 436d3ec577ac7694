/*
 * Tests the functions that find several mail programs' folders and build SourceNode trees from
 * them. Registry values come from a TestRegistry, and folders and files are laid out in a TempDir.
 * rows flattens a tree depth-first into Row values, so each test can state the whole expected tree
 * as one list. The cases cover where a base directory comes from, which files and directories
 * become nodes and in what order, how shown names are taken from file headers or INI entries, and
 * that names failing isPlainName are left out.
 */
#include "importer/program_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/tests/temp_dir.h"
#include "importer/folder_listing.h"
#include "importer/tests/test_registry.h"

namespace ql::importer {
namespace {

// A one-character string of the platform separator, used to build the directory results the
// functions return.
const std::string S(1, kPathSeparator);

void makeDir(const ql::testing::TempDir& dir, const std::string& name) { std::filesystem::create_directories(dir.file(name)); }

// One row per node, depth-first: indentation, text, state picture and path.
struct Row {
  int depth;
  std::string text;
  NodeState state;
  std::string path;
  bool operator==(const Row& o) const { return depth == o.depth && text == o.text && state == o.state && path == o.path; }
};
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.depth << " " << r.text << " [" << static_cast<int>(r.state) << "] " << r.path;
}

// Each node's row comes first, followed at once by its children's rows one level deeper, so order
// and nesting are both compared.
std::vector<Row> rows(const std::vector<SourceNode>& nodes, int depth = 0) {
  std::vector<Row> out;
  for (const auto& n : nodes) {
    out.push_back({depth, n.text, n.state, n.path});
    for (const Row& r : rows(n.children, depth + 1)) out.push_back(r);
  }
  return out;
}

// Expected paths are written with backslashes and rewritten to kPathSeparator, so they match on
// any platform.
std::string sep(std::string path) {
  for (char& c : path)
    if (c == '\\') c = kPathSeparator;
  return path;
}

// The registry key eudoraBaseDir reads when no folder is given.
const std::string kEudoraKey = "\\Software\\Qualcomm\\Eudora";

TEST(ProgramFolders, EudoraBaseDirectory) {
  TestRegistry reg;
  // no Eudora key: the given folder, with a separator
  EXPECT_EQ(eudoraBaseDir(reg.reader(), "", "alt\\"), "");
  // With no key, an empty folder gives an empty result, and a given folder gets a separator
  // appended: "D:\\Mail" becomes "D:\\Mail" + S.
  EXPECT_EQ(eudoraBaseDir(reg.reader(), "D:\\Mail", "alt\\"), "D:\\Mail" + S);
  // a key without a drive below it: the previous directory stays
  reg.set(kEudoraKey + "\\Settings", "x", "1");
  // A key with no drive-like subkey below it leaves the previous directory, the third argument,
  // unchanged.
  EXPECT_EQ(eudoraBaseDir(reg.reader(), "", "alt\\"), "alt\\");
  // the drive and the keys below it, first subkey at every level
  reg.set(kEudoraKey + "\\C:\\Programme\\Eudora", "x", "1");
  reg.set(kEudoraKey + "\\C:\\Programme\\Zzz", "x", "1");
  // At each level the first subkey is followed, "Eudora" rather than "Zzz", and the parts are
  // joined with backslashes plus a trailing one.
  EXPECT_EQ(eudoraBaseDir(reg.reader(), "", ""), "C:\\Programme\\Eudora\\");
  // a given folder wins over the registry
  EXPECT_EQ(eudoraBaseDir(reg.reader(), "E:\\Post\\", ""), "E:\\Post\\");
}

TEST(ProgramFolders, EudoraTreeWithNestedFolders) {
  ql::testing::TempDir dir;
  // Hidden names starting with '.', files other than .mbx and the descmap.pce files must not
  // appear; the .MBX extension is matched regardless of case.
  for (const char* f : {"In.mbx", "Out.mbx", "Trash.MBX", ".hidden.mbx", "descmap.pce", "notes.txt",
                        "Work.fol/Old.mbx", "Work.fol/Deep.fol/Tief.mbx", "Work.fol/Deep.fol/descmap.pce",
                        "Privat.fol/Urlaub.mbx", ".Versteckt.fol/x.mbx"}) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(f)).parent_path());
    dir.write(f, "x");
  }
  makeDir(dir, "Leer.fol");
  makeDir(dir, "Verzeichnis.mbx");  // a directory is no mailbox
  // At each level mailboxes come before folders, shown without their extension, and paths are
  // relative to the root. The empty folder Leer is still listed.
  const std::vector<Row> expected = {
      {0, "In", NodeState::EudoraMailbox, "In.mbx"},
      {0, "Out", NodeState::EudoraMailbox, "Out.mbx"},
      {0, "Trash", NodeState::EudoraMailbox, "Trash.MBX"},
      {0, "Leer", NodeState::EudoraFolder, "Leer.fol"},
      {0, "Privat", NodeState::EudoraFolder, "Privat.fol"},
      {1, "Urlaub", NodeState::EudoraMailbox, sep("Privat.fol\\Urlaub.mbx")},
      {0, "Work", NodeState::EudoraFolder, "Work.fol"},
      {1, "Old", NodeState::EudoraMailbox, sep("Work.fol\\Old.mbx")},
      {1, "Deep", NodeState::EudoraFolder, sep("Work.fol\\Deep.fol")},
      {2, "Tief", NodeState::EudoraMailbox, sep("Work.fol\\Deep.fol\\Tief.mbx")},
  };
  EXPECT_EQ(rows(eudoraTree(dir.dir())), expected);
  // The root without its trailing separator must give the same tree.
  EXPECT_EQ(rows(eudoraTree(dir.dir().substr(0, dir.dir().size() - 1))), expected);
  // An empty or missing root gives no nodes.
  EXPECT_TRUE(eudoraTree("").empty());
  EXPECT_TRUE(eudoraTree(dir.file("fehlt")).empty());
}

TEST(ProgramFolders, PegasusFolderNames) {
  struct Case {
    std::string header, name;
  } cases[] = {
      {std::string("Eingang\0xyz", 11) + std::string(117, '\0'), "Eingang"},
      {"Gr\xfc\xdf" "e" + std::string(123, '\0'), "Gr\xfc\xdf" "e"},
      {std::string(40, 'N'), std::string(32, 'N')},  // no byte 0 in the first 32 bytes
      {"Kurz", "Kurz"},                                // shorter than the name field
      {std::string(128, '\0'), ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pegasusFolderName(c.header), c.name) << c.header;
}

TEST(ProgramFolders, PegasusTreeFromTheDirectory) {
  ql::testing::TempDir dir;
  auto header = [](const std::string& name) {
    std::string h = name;
    h.resize(128, '\0');
    return h;
  };
  // The upper-case file name still counts, so the .pmm extension is matched regardless of case.
  dir.write("FOL00001.PMM", header("Eingang") + "Subject: a\r\n\r\na\r\n\x1a");
  dir.write("fol00002.pmm", header("Gesendet"));           // exactly the header
  dir.write("fol00003.pmm", "");                           // empty: the file name
  dir.write("fol00004.pmm", header("..\\..\\boot.ini"));   // a name is only shown: the file stays the node's
  // A file with another extension and a directory named .pmm give no node.
  dir.write("fol00005.cnm", header("keine Mappe"));
  makeDir(dir, "ordner.pmm");
  const std::vector<Row> expected = {
      {0, "Eingang", NodeState::None, "FOL00001.PMM"},
      {0, "Gesendet", NodeState::None, "fol00002.pmm"},
      {0, "fol00003.pmm", NodeState::None, "fol00003.pmm"},
      {0, "..\\..\\boot.ini", NodeState::None, "fol00004.pmm"},
  };
  EXPECT_EQ(rows(pegasusTree(dir.dir())), expected);
  EXPECT_TRUE(pegasusTree(dir.file("fehlt")).empty());
  EXPECT_TRUE(pegasusTree("").empty());
}

TEST(ProgramFolders, PlainNames) {
  // Dots alone do not make a name bad. Empty names, "." and "..", either slash, a drive colon and
  // UNC or relative paths are all rejected.
  for (const char* good : {"Inbox", "m1", "Mein Ordner", "a.b", "...x"}) EXPECT_TRUE(isPlainName(good)) << good;
  for (const char* bad : {"", ".", "..", "..\\x", "a\\b", "a/b", "C:", "C:x", "C:\\Windows", "\\\\server\\share", "../x"})
    EXPECT_FALSE(isPlainName(bad)) << bad;
}

TEST(ProgramFolders, OperaMailRootAndAccounts) {
  ql::testing::TempDir dir;
  TestRegistry reg;
  const std::string key = "\\Software\\Opera Software";
  // With no registry value, or one naming a missing directory, there is no root.
  EXPECT_EQ(operaMailRoot(reg.reader()), "");
  reg.set(key, "Last Directory", dir.file("fehlt"));
  EXPECT_EQ(operaMailRoot(reg.reader()), "");
  makeDir(dir, "Opera");
  reg.set(key, "Last Directory", dir.file("Opera"));
  // without "Opera6.ini": "Mail" in Opera's directory
  EXPECT_EQ(operaMailRoot(reg.reader()), dir.file("Opera") + S + "Mail" + S);
  // Only the key in the [Mail] section counts; the same key under [User Prefs] is ignored, and the
  // result gets a trailing separator.
  dir.write("Opera/Opera6.ini", "[User Prefs]\r\nMail Root Directory=falsch\r\n[Mail]\r\nMail Root Directory=" +
                                    dir.file("Post") + "\r\n");
  EXPECT_EQ(operaMailRoot(reg.reader()), dir.file("Post") + S);
  // A [Mail] section without that key falls back to "Mail" inside the program directory.
  dir.write("Opera/Opera6.ini", "[Mail]\r\nAnderes=1\r\n");
  EXPECT_EQ(operaMailRoot(reg.reader()), dir.file("Opera") + S + "Mail" + S);

  makeDir(dir, "Post");
  // Without Accounts.ini there are no accounts.
  EXPECT_TRUE(operaAccounts(dir.file("Post") + S).empty());
  // Lines of the [ACCOUNTS] section are taken in order. Blank lines and names that fail
  // isPlainName are dropped, and so are lines from other sections.
  dir.write("Post/Accounts.ini", "[Settings]\r\nx=1\r\n[ACCOUNTS]\r\naccount1\r\n\r\nAnna Beispiel\r\n..\\..\r\nC:\\Windows\r\n"
                                 "sub/../..\r\n[Other]\r\naccount9\r\n");
  EXPECT_EQ(operaAccounts(dir.file("Post") + S), (std::vector<std::string>{"account1", "Anna Beispiel"}));
}

TEST(ProgramFolders, OperaTreeWithSubFoldersAndShownNames) {
  ql::testing::TempDir dir;
  makeDir(dir, "Mail/account1/sub1/tief");
  makeDir(dir, "Mail/account1/ohneini");
  makeDir(dir, "Mail/geheim");
  // [MAILBOXES] lines become mailbox nodes at "<name>.mbs" and [SUB FOLDERS] lines become
  // subfolder nodes at "<dir>\\<dir>.mbs", which recurse. Entries that fail isPlainName and
  // subfolders missing on disk are dropped, so "geheim" is never reached.
  dir.write("Mail/account1/FOLDER.INI",
            "[Settings]\r\nFoldername=Konto 1\r\n[MAILBOXES]\r\ninbox\r\nsent\r\n..\\geheim\\x\r\nC:\\boot\r\n"
            "[SUB FOLDERS]\r\nsub1\r\nfehlt\r\nohneini\r\n..\r\n..\\geheim\r\n");
  // A Foldername under [Settings] replaces the shown text of a subfolder, here "Archiv", wherever
  // the section stands in the file.
  dir.write("Mail/account1/sub1/FOLDER.INI",
            "[MAILBOXES]\r\nm1\r\n[Settings]\r\nFoldername=Archiv\r\n[SUB FOLDERS]\r\ntief\r\n");
  dir.write("Mail/account1/sub1/tief/FOLDER.INI", "[MAILBOXES]\r\nalt\r\n");
  dir.write("Mail/geheim/FOLDER.INI", "[MAILBOXES]\r\nx\r\n");
  // Mailboxes come before subfolders, and a subfolder's contents follow it directly. "ohneini" has
  // no FOLDER.INI, so it keeps its directory name and has no children.
  const std::vector<Row> expected = {
      {0, "inbox", NodeState::OperaMailbox, "inbox.mbs"},
      {0, "sent", NodeState::OperaMailbox, "sent.mbs"},
      {0, "Archiv", NodeState::OperaSubFolder, sep("sub1\\sub1.mbs")},
      {1, "m1", NodeState::OperaMailbox, sep("sub1\\m1.mbs")},
      {1, "tief", NodeState::OperaSubFolder, sep("sub1\\tief\\tief.mbs")},
      {2, "alt", NodeState::OperaMailbox, sep("sub1\\tief\\alt.mbs")},
      {0, "ohneini", NodeState::OperaSubFolder, "ohneini.mbs"},
  };
  EXPECT_EQ(rows(operaTree(dir.file("Mail") + S, "account1")), expected);
  // An unknown account, an account name that fails isPlainName, or an empty root gives an empty
  // tree.
  EXPECT_TRUE(operaTree(dir.file("Mail") + S, "account2").empty());
  EXPECT_TRUE(operaTree(dir.file("Mail") + S, "..\\Mail\\account1").empty());
  EXPECT_TRUE(operaTree("", "account1").empty());
}

}  // namespace
}  // namespace ql::importer
