/*
 * Builds small directory trees in a temporary directory and checks what discovery finds in them:
 * Netscape and Mozilla folder trees made of mailbox files and their .sbd subfolder directories,
 * Mozilla profiles with their servers, the mail servers named in prefs.js text, and Outlook
 * Express folder files. show turns a FolderNode tree into one string, so a whole tree is compared
 * in one assertion.
 */
#include "importer/discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/tests/temp_dir.h"
#include "importer/folder_listing.h"

namespace ql::importer {
namespace {

// Returned paths use the platform separator, so expected paths are built with it.
const std::string S(1, kPathSeparator);

void touch(const ql::testing::TempDir& dir, const std::string& name) {
  std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
  dir.write(name, "x");
}

// "name(child,child)" with each node's path in brackets, for one comparison of a whole tree.
std::string show(const std::vector<FolderNode>& nodes) {
  std::string out;
  for (const auto& n : nodes) {
    if (!out.empty()) out += ",";
    out += n.name + "[" + n.path + "]";
    if (!n.children.empty()) out += "(" + show(n.children) + ")";
  }
  return out;
}

TEST(Discovery, NetscapeAndMozillaFolderTrees) {
  ql::testing::TempDir dir;
  // Files with an extension, such as Inbox.snm, Trash.msf and Notizen.txt, are no folders, and the
  // directory Ordner is not listed. Folders come sorted, with paths relative to Mail. Tief.SNM in
  // upper case still counts as an index file.
  for (const char* f : {"Mail/Inbox", "Mail/Inbox.snm", "Mail/Sent", "Mail/Trash.msf", "Mail/Trash", "Mail/Projekte",
                        "Mail/Projekte.sbd/Alpha", "Mail/Projekte.sbd/Alpha.snm", "Mail/Projekte.sbd/Beta",
                        "Mail/Projekte.sbd/Beta.msf", "Mail/Projekte.sbd/Beta.sbd/Tief", "Mail/Projekte.sbd/Beta.sbd/Tief.SNM",
                        "Mail/Leer", "Mail/Leer.sbd/Unsichtbar", "Mail/Ordner/Datei", "Mail/Notizen.txt"}) {
    touch(dir, f);
  }
  // both index kinds in the searched subfolder directories: the two rules give the same tree
  // (NetscapeSubfoldersNeedTheirIndexFiles tells them apart)
  dir.write("Mail/Projekte.sbd/x.msf", "x");
  dir.write("Mail/Projekte.sbd/Beta.sbd/Tief.msf", "x");

  std::string p = "Projekte.sbd" + S;
  EXPECT_EQ(show(mailFolderTree(dir.file("Mail"), ".snm")),
            "Inbox[Inbox],Leer[Leer],Projekte[Projekte](Alpha[" + p + "Alpha],Beta[" + p + "Beta](Tief[" + p + "Beta.sbd" + S +
                "Tief])),Sent[Sent],Trash[Trash]");
  EXPECT_EQ(show(mailFolderTree(dir.file("Mail") + S, ".msf")),
            "Inbox[Inbox],Leer[Leer],Projekte[Projekte](Alpha[" + p + "Alpha],Beta[" + p + "Beta](Tief[" + p + "Beta.sbd" + S +
                "Tief])),Sent[Sent],Trash[Trash]");
  EXPECT_TRUE(mailFolderTree(dir.file("fehlt"), ".snm").empty());
}

// Under .snm each subfolder needs its own index file, so Unter shows and Alt does not. Under .msf,
// Unter, in a directory holding no .msf file, is left out, while Alpha above is listed without an
// Alpha.msf. Top-level folders need no index file.
TEST(Discovery, NetscapeSubfoldersNeedTheirIndexFiles) {
  ql::testing::TempDir dir;
  for (const char* f : {"Mail/Inbox", "Mail/Inbox.sbd/Unter", "Mail/Inbox.sbd/Unter.snm", "Mail/Sent", "Mail/Sent.sbd/Alt"}) touch(dir, f);
  EXPECT_EQ(show(mailFolderTree(dir.file("Mail"), ".snm")), "Inbox[Inbox](Unter[Inbox.sbd" + S + "Unter]),Sent[Sent]");
  EXPECT_EQ(show(mailFolderTree(dir.file("Mail"), ".msf")), "Inbox[Inbox],Sent[Sent]");
}

// Profiles and servers come sorted by name, and entries starting with a dot are skipped. innerDir
// is the directory inside the profile, and a profile without a Mail directory has no servers.
// mozillaFolderDir joins root, profile, innerDir, Mail and server, ending with a separator.
TEST(Discovery, MozillaProfilesAndTheirServers) {
  ql::testing::TempDir dir;
  for (const char* f : {"Profiles/default/abc123.slt/Mail/pop.example.org/Inbox", "Profiles/default/abc123.slt/Mail/Local Folders/Inbox",
                        "Profiles/default/abc123.slt/Mail/.hidden", "Profiles/default/abc123.slt/prefs.js",
                        "Profiles/default/.lock", "Profiles/.cache/x", "Profiles/zweit/inner/readme"}) {
    touch(dir, f);
  }
  auto profiles = mozillaProfiles(dir.file("Profiles"));
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].name, "default");
  EXPECT_EQ(profiles[0].innerDir, "abc123.slt");
  EXPECT_EQ(profiles[0].servers, (std::vector<std::string>{"Local Folders", "pop.example.org"}));
  EXPECT_EQ(profiles[1].name, "zweit");
  EXPECT_EQ(profiles[1].innerDir, "inner");
  EXPECT_TRUE(profiles[1].servers.empty());
  EXPECT_EQ(mozillaFolderDir(dir.file("Profiles"), profiles[0], "pop.example.org"),
            dir.file("Profiles") + S + "default" + S + "abc123.slt" + S + "Mail" + S + "pop.example.org" + S);
  EXPECT_TRUE(mozillaProfiles(dir.file("fehlt")).empty());
}

// Only mail.server.<key>.directory lines make a server, joined with that key's hostname wherever
// that line stands. server2 lacks a directory, the commented and identity lines are ignored, and
// server5 never closes its string. Single quotes, spaces and CRLF are accepted, doubled
// backslashes become one, and inner double quotes stay.
TEST(Discovery, MailServersOfPrefsJs) {
  const std::string prefs =
      "# Mozilla User Preferences\n"
      "user_pref(\"mail.server.server1.directory\", \"C:\\\\Dokumente\\\\Mail\\\\pop.example.org\");\r\n"
      "user_pref(\"mail.server.server2.hostname\", \"news.example.org\");\n"
      "user_pref(\"mail.server.server1.hostname\", \"pop.example.org\");\n"
      "// user_pref(\"mail.server.server3.directory\", \"C:\\\\alt\");\n"
      "user_pref(\"mail.identity.id1.directory\", \"C:\\\\nicht\");\n"
      "  user_pref( 'mail.server.server4.directory' , 'D:\\\\Post \"neu\"');\n"
      "user_pref(\"mail.server.server5.directory\", \"C:\\\\ohne Ende";
  auto servers = prefsMailServers(prefs);
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].key, "server1");
  EXPECT_EQ(servers[0].hostname, "pop.example.org");
  EXPECT_EQ(servers[0].directory, "C:\\Dokumente\\Mail\\pop.example.org");
  EXPECT_EQ(servers[1].key, "server4");
  EXPECT_EQ(servers[1].hostname, "");
  EXPECT_EQ(servers[1].directory, "D:\\Post \"neu\"");
}

// Folder files match .dbx in any case and are listed without it, sorted; Pop3uidl.dbx, the hidden
// file and the directory Archiv.dbx are left out, while Folders.dbx is kept.
TEST(Discovery, OutlookExpressStoreFolders) {
  ql::testing::TempDir dir;
  for (const char* f : {"Store/Posteingang.dbx", "Store/Gesendete Objekte.DBX", "Store/Pop3uidl.dbx", "Store/.versteckt.dbx",
                        "Store/Notiz.txt", "Store/Archiv.dbx/x", "Store/Folders.dbx"}) {
    touch(dir, f);
  }
  EXPECT_EQ(outlookExpressFolders(dir.file("Store") + S),
            (std::vector<std::string>{"Folders", "Gesendete Objekte", "Posteingang"}));
  EXPECT_TRUE(outlookExpressFolders(dir.file("fehlt")).empty());
}

}  // namespace
}  // namespace ql::importer
