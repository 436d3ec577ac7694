#pragma once
// The import wizard's pages, its mailer table and the page flow of "&Weiter >", "< &Zurück"
// and "&Neu beginnen"; the client's folder tree built from the depths the connection reports.
#include <string>
#include <vector>

namespace ql::importer {

enum class Page {
  BeforeWelcome, Welcome, NS4Profile, NS4Folder, Opera6Account, OutlookExpress5, Outlook, Eudora5,
  Pegasus, MBox, FromFile, QuilloDirection, QuilloFolder, Finishing
};

inline constexpr int kMailerCount = 11;  // 0 "Unbekannt" and the ten importers
// The name shown for mailer 0..10.
const char* mailerName(int mailer);
// The help topic of a page ("HelpContents", "Netscape", ..., "Import").
const char* helpTopic(Page page);

// The page "&Weiter >" on "Welcome" shows for the mailer.
Page sourcePage(int mailer);
// "< &Zurück" from `page` (also where "&Neu beginnen" leads from "Finishing").
Page backPage(Page page, int mailer);
// "&Weiter >" from a page other than "Welcome" and "QuilloFolder".
Page nextPage(Page page);

// The mailers shown on "Welcome", sorted by their names.
std::vector<int> mailersByName();

// The parent (index into the list, -1 for a root) of each folder, from the folders' depths in
// depth-first order: the same depth makes a sibling of the folder before, a deeper one its
// child, a shallower one by k levels goes k + 1 levels up from the folder before.
std::vector<int> folderParents(const std::vector<int>& levels);

// The source, a comma-separated list of paths each in double quotes, as its paths.
std::vector<std::string> sourcePaths(const std::string& source);
// The paths as a source.
std::string sourceOf(const std::vector<std::string>& paths);

}  // namespace ql::importer
