/*
 * Tests the wizard's page flow and its helpers. These are backPage by page and mailer number,
 * nextPage, sourcePage for each of the kMailerCount mailers, and the help topics. They also
 * include mailer names in sorted order, parent indexes derived from folder depths, and the quoting
 * of source path lists.
 */
#include "importer/wizard_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ql::importer {
namespace {

TEST(WizardFlow, BackAndRestartLeadToTheMailersPage) {
  struct Case {
    Page from;
    int mailer;
    Page to;
  };
  // From QuilloDirection, back leads to the mailer's last source page: mailer 2 leads to
  // NS4Folder, not NS4Profile. Mailers 3, 5 and 10 lead to Welcome instead.
  const Case cases[] = {
      {Page::Welcome, 9, Page::BeforeWelcome},       {Page::NS4Folder, 2, Page::NS4Profile},
      {Page::NS4Profile, 2, Page::Welcome},          {Page::OutlookExpress5, 5, Page::Welcome},
      {Page::MBox, 9, Page::Welcome},                {Page::QuilloFolder, 9, Page::QuilloDirection},
      {Page::QuilloDirection, 1, Page::FromFile},    {Page::QuilloDirection, 2, Page::NS4Folder},
      {Page::QuilloDirection, 3, Page::Welcome},     {Page::QuilloDirection, 4, Page::Eudora5},
      {Page::QuilloDirection, 5, Page::Welcome},     {Page::QuilloDirection, 7, Page::Opera6Account},
      {Page::QuilloDirection, 8, Page::Pegasus},     {Page::QuilloDirection, 9, Page::MBox},
      {Page::QuilloDirection, 10, Page::Welcome},    {Page::Finishing, 9, Page::MBox},
      {Page::Finishing, 5, Page::Welcome},
  };
  // A failure prints the page as its number, together with the mailer.
  for (const auto& c : cases)
    EXPECT_EQ(backPage(c.from, c.mailer), c.to) << static_cast<int>(c.from) << " mailer " << c.mailer;
}

TEST(WizardFlow, NextAndSourcePages) {
  EXPECT_EQ(nextPage(Page::BeforeWelcome), Page::Welcome);
  EXPECT_EQ(nextPage(Page::NS4Profile), Page::NS4Folder);
  // Every source page leads forward to QuilloDirection.
  for (Page p : {Page::NS4Folder, Page::Opera6Account, Page::OutlookExpress5, Page::Outlook, Page::Eudora5,
                 Page::Pegasus, Page::MBox, Page::FromFile})
    EXPECT_EQ(nextPage(p), Page::QuilloDirection) << static_cast<int>(p);
  EXPECT_EQ(nextPage(Page::QuilloDirection), Page::QuilloFolder);
  // Mailer 0 maps to Welcome. Mailers 2 and 3 share NS4Profile, and mailers 9 and 10 share MBox.
  const Page sources[kMailerCount] = {Page::Welcome,  Page::FromFile, Page::NS4Profile, Page::NS4Profile,
                                      Page::Eudora5,  Page::OutlookExpress5, Page::Outlook, Page::Opera6Account,
                                      Page::Pegasus,  Page::MBox, Page::MBox};
  for (int m = 0; m < kMailerCount; ++m) EXPECT_EQ(sourcePage(m), sources[m]) << m;
  EXPECT_STREQ(helpTopic(Page::MBox), "Mbox");
  EXPECT_STREQ(helpTopic(Page::FromFile), "Mbox");
  EXPECT_STREQ(helpTopic(Page::Welcome), "HelpContents");
  EXPECT_STREQ(helpTopic(Page::Finishing), "Import");
}

TEST(WizardFlow, MailersAreShownSortedByName) {
  const std::vector<int> order = mailersByName();
  // Ten mailers, numbered 1 to 10; 0 is not listed.
  ASSERT_EQ(order.size(), 10u);
  // The comparison is strictly less, so the names must also be distinct.
  for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(std::string(mailerName(order[i - 1])), mailerName(order[i]));
  EXPECT_EQ(order.front(), 1);  // "Einzelne Mail(s)..."
  EXPECT_EQ(order.back(), 10);  // "The Bat!"
  // Numbers outside 1 to 10, here 0 and 11, both give "Unbekannt".
  EXPECT_STREQ(mailerName(0), "Unbekannt");
  EXPECT_STREQ(mailerName(11), "Unbekannt");
}

TEST(WizardFlow, FolderTreeFromDepths) {
  struct Case {
    std::vector<int> levels, parents;
  };
  // A folder's parent is the nearest earlier entry with a smaller level, or -1 if there is none.
  // In {0,1,2,3,0,1} the last entry (level 1) passes over nothing lower than index 4 (level 0), so
  // its parent is 4.
  const Case cases[] = {
      {{0, 1, 2, 1, 0}, {-1, 0, 1, 0, -1}},
      {{0, 0, 0}, {-1, -1, -1}},
      {{0, 3, 3}, {-1, 0, 0}},                 // deeper by any amount: a child
      {{0, 1, 2, 3, 1}, {-1, 0, 1, 2, 0}},     // two levels up
      {{0, 1, 2, 3, 0, 1}, {-1, 0, 1, 2, -1, 4}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(folderParents(c.levels), c.parents);
}

TEST(WizardFlow, SourceLists) {
  // Entries are quoted and joined by commas; a comma inside quotes belongs to the path.
  EXPECT_EQ(sourcePaths("\"C:\\a b\\x.eml\",\"C:\\y,z.txt\""), (std::vector<std::string>{"C:\\a b\\x.eml", "C:\\y,z.txt"}));
  // An unquoted string is taken as a single path.
  EXPECT_EQ(sourcePaths("C:\\plain.mbx"), std::vector<std::string>{"C:\\plain.mbx"});
  EXPECT_TRUE(sourcePaths("").empty());
  const std::vector<std::string> paths{"C:\\a.eml", "D:\\b c.txt"};
  EXPECT_EQ(sourceOf(paths), "\"C:\\a.eml\",\"D:\\b c.txt\"");
  // sourceOf quotes each path and joins them with commas, and sourcePaths reads that back
  // unchanged.
  EXPECT_EQ(sourcePaths(sourceOf(paths)), paths);
}

}  // namespace
}  // namespace ql::importer
