// Job files through the whole portable path: read, composed with a profile, laid out on A4.
#include <gtest/gtest.h>

#include "base/tests/temp_dir.h"
#include "print/mail_document.h"
#include "print/page_layout.h"
#include "print/tests/job_files.h"

namespace ql::print {
namespace {

// Courier-like: every character 108 twips (9 points at 0.6 em), lines 216 twips.
class Courier9 : public TextMeasure {
 public:
  int lineHeight(const FontSpec&) const override { return 216; }
  int textWidth(std::string_view text, const FontSpec&) const override { return static_cast<int>(text.size()) * 108; }
};

std::vector<Page> printedPages(const testing::Job& job, const PrintProfile& p) {
  ql::testing::TempDir dir;
  EXPECT_EQ(testing::writeJob(dir.file("1.PPF"), job), "");
  std::string error;
  auto mail = ql::mail::readStoredMail(dir.file("1.PPF"), error);
  EXPECT_TRUE(mail) << error;
  if (!mail) return {};
  ComposeContext ctx;
  ctx.shortFields = {"From:", "To:", "Subject:", "Date:"};
  PageStyle style;
  style.page = pageWithMargins(PageGeometry{}, p);
  style.font = p.font;
  style.lineSpace = p.lineSpace;
  return layoutPages(composeMail(*mail, p, ctx), style, Courier9());
}

TEST(PrintPages, LongMailWithAttachmentsReadsBackInOrder) {
  testing::Job job;
  job.header = "Received: x\r\nFrom: J\xfcrgen M\xfcller <jm@example.de>\r\nTo: max@example.de\r\nSubject: Bericht \xfc"
               "ber Gr\xf6\xdf" "e\r\nDate: Fri, 4 Jul 2003 10:15:00 +0200\r\n";
  job.body.clear();
  std::string longLine;
  for (int i = 0; i < 40; ++i) longLine += "Wort" + std::to_string(i) + " ";
  for (int i = 1; i <= 200; ++i) job.body += (i == 7 ? longLine : "Zeile " + std::to_string(i)) + "\r\n";
  job.attachments = {{"Plan.pdf", "", "", "", "", false}, {"Foto.jpg", "", "", "Urlaub", "", false}, {"a.txt", "", "", "", "", false}};
  PrintProfile p;
  p.headlineCaption = "<$Name>: <$Subject>";
  p.footerCaption = "Seite <$Page>";
  p.top = 2;
  p.bottom = 2;
  p.left = 2.5f;
  p.right = 2.5f;
  auto pages = printedPages(job, p);
  ASSERT_GE(pages.size(), 3u);

  std::vector<std::string> lines;
  for (const auto& page : pages) {
    EXPECT_EQ(page.headline.text(), "J\xfcrgen M\xfcller: Bericht \xfc" "ber Gr\xf6\xdf" "e");
    EXPECT_EQ(page.footer.text(), "Seite " + std::to_string(page.number));
    for (const auto& l : page.lines) {
      lines.push_back(l.text());
      EXPECT_LE(l.y + 216, 16838 - cmToTwips(2));
      for (const auto& r : l.runs) EXPECT_LE(r.x + Courier9().textWidth(r.text, {}), 11906 - cmToTwips(2.5f)) << r.text;
    }
  }
  // header block (short fields), blank lines, the body, the list
  ASSERT_GE(lines.size(), 220u);
  EXPECT_EQ(lines[0], "From: J\xfcrgen M\xfcller <jm@example.de>");
  EXPECT_EQ(lines[3], "Date: Fri, 4 Jul 2003 10:15:00 +0200");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[7], "Zeile 1");
  // the long line is wrapped at blanks, every word kept whole
  std::size_t at = 7 + 6;
  std::string wrapped;
  while (lines[at] != "Zeile 8") wrapped += lines[at++] + " ";
  EXPECT_GT(at - 13, 1u) << "wrapped onto more than one line";
  EXPECT_EQ(wrapped, longLine);
  auto intro = std::find(lines.begin(), lines.end(), "Diese Mail enthielt folgende Anlagen:");
  ASSERT_NE(intro, lines.end());
  EXPECT_EQ(*(intro - 1), std::string(40, '-'));
  // the body's last line break and the list's two leave three blank lines
  EXPECT_EQ(std::vector<std::string>(intro - 5, intro - 1), (std::vector<std::string>{"Zeile 200", "", "", ""}));
  EXPECT_EQ(std::vector<std::string>(intro + 1, intro + 5), (std::vector<std::string>{"Plan.pdf", "Foto.jpg", "Urlaub", "a.txt"}));
}

TEST(PrintPages, LineSpacingAndMarginsChangeThePageCount) {
  testing::Job job;
  for (int i = 1; i <= 100; ++i) job.body += "Zeile " + std::to_string(i) + "\r\n";
  PrintProfile p;
  p.header = 0;
  std::size_t single = printedPages(job, p).size();
  p.lineSpace = 200;
  std::size_t twice = printedPages(job, p).size();
  p.lineSpace = 100;
  p.top = p.bottom = 8;
  std::size_t narrow = printedPages(job, p).size();
  // 100 lines and the blank after them: A4 between 2.5 cm margins holds 64 lines of 216 twips,
  // 32 at double spacing, 35 between 8 cm margins
  EXPECT_EQ(single, 2u);
  EXPECT_EQ(twice, 4u);
  EXPECT_EQ(narrow, 3u);
}

}  // namespace
}  // namespace ql::print
