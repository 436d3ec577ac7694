/*
 * Maps mailer numbers and wizard pages to display names, help topics and the pages that "&Weiter
 * >" and "< &Zurück" lead to. It also turns folder depths into parent indexes, and converts source
 * strings to path lists and back. The functions share no mutable state. Mailer numbers 0..10 index
 * the name table, and sourcePage, restartPage and backPage use that same numbering. sourcePaths
 * reads back what sourceOf writes, for paths that contain no double quote.
 */
#include "importer/wizard_flow.h"

#include <algorithm>

namespace ql::importer {

const char* mailerName(int mailer) {
  static const char* const names[kMailerCount] = {
      "Unbekannt",
      "Einzelne Mail(s) aus Datei(en) (z.B. Outlook, Pegasus)",
      "Netscape Messenger 4.x",
      "Netscape 6.x / Mozilla eMail",
      "Eudora 5.x",
      "MS Outlook Express 5.x, 6.0",
      "MS Outlook",
      "Opera 6",
      "Pegasus Mail",
      "MBox-Format",
      "The Bat!",
  };
  // Any number outside 0..10, including a negative one, gets the "Unbekannt" entry instead of
  // reading past the table.
  return mailer >= 0 && mailer < kMailerCount ? names[mailer] : names[0];
}

const char* helpTopic(Page page) {
  switch (page) {
    case Page::BeforeWelcome:
    case Page::Welcome: return "HelpContents";
    case Page::NS4Profile:
    case Page::NS4Folder: return "Netscape";
    case Page::Opera6Account: return "Opera";
    case Page::OutlookExpress5: return "OutlookExpress";
    case Page::Outlook: return "Outlook";
    case Page::Eudora5: return "Eudora";
    case Page::Pegasus: return "Pegasus";
    case Page::MBox:
    case Page::FromFile: return "Mbox";
    case Page::QuilloDirection:
    case Page::QuilloFolder:
    case Page::Finishing: return "Import";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an int.
  return "HelpContents";
}

Page sourcePage(int mailer) {
  // Mailers 2 and 3 share the Netscape profile page, and 9 and 10 share the MBox page. Mailer 0
  // and any unknown number stay on Welcome.
  switch (mailer) {
    case 1: return Page::FromFile;
    case 2:
    case 3: return Page::NS4Profile;
    case 4: return Page::Eudora5;
    case 5: return Page::OutlookExpress5;
    case 6: return Page::Outlook;
    case 7: return Page::Opera6Account;
    case 8: return Page::Pegasus;
    case 9:
    case 10: return Page::MBox;
    default: return Page::Welcome;
  }
}

namespace {
// Where "< &Zurück" on "QuilloDirection" and "&Neu beginnen" lead.
Page restartPage(int mailer) {
  // Mailer 2 goes back to NS4Folder, not NS4Profile. Mailers 3, 5, 6 and 10 have no entry of their
  // own and return to Welcome.
  switch (mailer) {
    case 1: return Page::FromFile;
    case 2: return Page::NS4Folder;
    case 4: return Page::Eudora5;
    case 7: return Page::Opera6Account;
    case 8: return Page::Pegasus;
    case 9: return Page::MBox;
    default: return Page::Welcome;
  }
}
}  // namespace

Page backPage(Page page, int mailer) {
  switch (page) {
    case Page::BeforeWelcome:
    case Page::Welcome: return Page::BeforeWelcome;
    case Page::NS4Folder: return Page::NS4Profile;
    case Page::QuilloFolder: return Page::QuilloDirection;
    case Page::QuilloDirection:
    // Both leave the import pages for the mailer's own page through restartPage. BeforeWelcome
    // stays put, and every other source page goes back to Welcome.
    case Page::Finishing: return restartPage(mailer);
    default: return Page::Welcome;
  }
}

Page nextPage(Page page) {
  switch (page) {
    case Page::BeforeWelcome: return Page::Welcome;
    case Page::NS4Profile: return Page::NS4Folder;
    case Page::QuilloDirection: return Page::QuilloFolder;
    // Finishing is the last page, so both lead there and it maps to itself.
    case Page::QuilloFolder:
    case Page::Finishing: return Page::Finishing;
    // Welcome has no fixed successor, because sourcePage picks it, so Welcome maps to itself.
    // Every unlisted source page goes on to QuilloDirection.
    case Page::Welcome: return Page::Welcome;
    default: return Page::QuilloDirection;
  }
}

std::vector<int> mailersByName() {
  std::vector<int> out;
  for (int m = 1; m < kMailerCount; ++m) out.push_back(m);
  // Mailer 0 is left out. Names are compared byte by byte, so "MBox-Format" sorts before "MS
  // Outlook".
  std::sort(out.begin(), out.end(), [](int a, int b) { return std::string(mailerName(a)) < mailerName(b); });
  return out;
}

std::vector<int> folderParents(const std::vector<int>& levels) {
  std::vector<int> parents;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (i == 0) {
      parents.push_back(-1);
      continue;
    }
    const int before = static_cast<int>(i) - 1;
    const int diff = levels[i] - levels[i - 1];
    if (diff == 0) {
      // Same depth: the folder reuses the parent of the folder before it.
      parents.push_back(parents[before]);
    } else if (diff > 0) {
      parents.push_back(before);
    } else {
      // k + 1 levels up from the folder before: its ancestor k levels up, and that one's parent
      int node = before;
      // Example: depths 0,1,2,1 give parents -1,0,1,0. The last folder is one level shallower, so
      // the loop climbs two parents from index 2, first to 1 and then to 0. The test node >= 0
      // stops at a root, so climbing past the top gives -1.
      for (int k = 0; k < -diff + 1 && node >= 0; ++k) node = parents[node];
      parents.push_back(node);
    }
  }
  return parents;
}

std::vector<std::string> sourcePaths(const std::string& source) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < source.size()) {
    while (i < source.size() && (source[i] == ',' || source[i] == ' ')) ++i;
    if (i >= source.size()) break;
    if (source[i] == '"') {
      const std::size_t end = source.find('"', i + 1);
      // Without a closing quote, the path runs to the end of the source.
      out.push_back(source.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
      i = end == std::string::npos ? source.size() : end + 1;
    } else {
      // An unquoted path runs to the next comma. Its leading blanks were skipped, but blanks
      // before the comma stay in the path.
      const std::size_t end = source.find(',', i);
      out.push_back(source.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? source.size() : end;
    }
  }
  return out;
}

std::string sourceOf(const std::vector<std::string>& paths) {
  std::string out;
  // Example: {a, b} becomes "a","b", with each path quoted and no blank after the comma.
  for (const auto& p : paths) out += (out.empty() ? "\"" : ",\"") + p + "\"";
  return out;
}

}  // namespace ql::importer
