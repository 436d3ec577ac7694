/*
 * Tests how composeMail turns a stored mail into a PageDocument. The cases cover the choice of
 * body part, header lines by mode, the added Date: line, the attachment list, headline and footer,
 * and an HTML body that is walked or converted to text. Every mail is first written with writeJob
 * and read back with readStoredMail, so each case goes through the same file format the module
 * reads.
 */
#include "print/mail_document.h"

#include <gtest/gtest.h>

#include "base/tests/temp_dir.h"
#include "print/tests/job_files.h"

namespace ql::print {
namespace {

using ql::mail::AttachmentLines;
using ql::mail::StoredMail;

// Writes the job into a fresh temporary directory and reads it back. A failure shows up as a test
// failure and yields an empty StoredMail.
StoredMail readBack(const testing::Job& job) {
  ql::testing::TempDir dir;
  EXPECT_EQ(testing::writeJob(dir.file("m.PPF"), job), "");
  std::string error;
  auto mail = ql::mail::readStoredMail(dir.file("m.PPF"), error);
  EXPECT_TRUE(mail) << error;
  return mail ? *mail : StoredMail{};
}

TEST(MailDocument, TheBodyPartChosen) {
  using K = BodyChoice::Kind;
  struct Case {
    const char* name;
    int bodyKind;
    std::vector<std::pair<std::string, std::string>> alts;
    bool alwaysAsText;
    K kind;
    const char* text;
    bool asText;
  } cases[] = {
      {"plain", 1, {}, true, K::Plain, "main", false},
      {"HTML as text", 4, {}, true, K::Html, "main", true},
      {"HTML walked", 4, {}, false, K::Html, "main", false},
      {"rich text", 3, {}, false, K::RichText, "main", false},
      {"enriched", 5, {}, false, K::Enriched, "main", false},
      {"alternatives, always as text: main as plain", 4, {{"html", "<b>x</b>"}}, true, K::Plain, "main", false},
      {"alternatives: the last usable part", 1, {{"html", "<b>x</b>"}, {"enriched", "e"}, {"image", "i"}}, false,
       K::Enriched, "e", false},
      {"alternatives without a usable part: main", 1, {{"calendar", "c"}}, false, K::Plain, "main", false},
      {"kinds compared without case", 1, {{"HTML", "<i>y</i>"}}, false, K::Html, "<i>y</i>", false},
  };
  // Body kinds: 1 plain, 3 rich text, 4 HTML, 5 enriched. If alternatives exist and alwaysAsText
  // is set, the main body is printed as plain. Otherwise the last alternative of a usable kind
  // wins, with kinds compared without case, and the main body stays when no kind is usable. asText
  // is set only for an HTML main body with alwaysAsText.
  for (const auto& c : cases) {
    testing::Job job;
    job.body = "main";
    job.bodyKind = c.bodyKind;
    job.altBodies = c.alts;
    PrintProfile p;
    p.alwaysAsText = c.alwaysAsText;
    auto choice = chooseBody(readBack(job), p);
    EXPECT_EQ(choice.kind, c.kind) << c.name;
    EXPECT_EQ(choice.text, c.text) << c.name;
    EXPECT_EQ(choice.asText, c.asText) << c.name;
  }
}

TEST(MailDocument, HeaderLinesByMode) {
  // Short keeps only the requested fields, matched at the line start and with their case, so
  // "X-From:" and "subject:" are skipped. Full keeps every line. Both drop the trailing CRLF
  // pairs.
  std::string block = "Received: x\r\nFrom: a@b\r\nX-From: y\r\nsubject: klein\r\nSubject: S\r\nTo: c@d\r\n\r\n";
  std::vector<std::string> fields{"From:", "Subject:"};
  EXPECT_EQ(headerLines(block, HeaderMode::None, fields), "");
  EXPECT_EQ(headerLines(block, HeaderMode::Short, fields), "From: a@b\r\nSubject: S");
  EXPECT_EQ(headerLines(block, HeaderMode::Full, fields),
            "Received: x\r\nFrom: a@b\r\nX-From: y\r\nsubject: klein\r\nSubject: S\r\nTo: c@d");
}

TEST(MailDocument, MissingDateLineIsAdded) {
  // A block without "Date: " gets one with the given time once its trailing line breaks are cut.
  // "Date:Fri", which lacks the blank, does not count as a date line.
  EXPECT_EQ(withDateLine("From: a\r\n\r\n", "04.07.2003 10:15:00"), "From: a\r\nDate: 04.07.2003 10:15:00");
  EXPECT_EQ(withDateLine("Date: Fri\r\n", "x"), "Date: Fri\r\n");
  EXPECT_EQ(withDateLine("Date:Fri\r\n", "x"), "Date:Fri\r\nDate: x");
}

TEST(MailDocument, AttachmentList) {
  EXPECT_EQ(attachmentListText({}), "");
  EXPECT_EQ(attachmentListText({AttachmentLines{"", "", "", "", "", false}}), "");
  // The shown name is the first or second field. A third field that differs from it is added as
  // "Originalname". The fourth field goes on a line of its own under two TABs. An entry with no
  // name lists nothing, not even the intro.
  std::vector<AttachmentLines> list{
      {"Bericht.pdf", "BERICHT.PDF", "", "Zahlen", "", false},
      {"", "KURZ.TXT", "", "", "", false},
      {"Foto(2).jpg", "", "Foto.jpg", "", "", false},
      {"gleich.doc", "", "gleich.doc", "", "", false},
  };
  EXPECT_EQ(attachmentListText(list),
            "\r\n\r\n----------------------------------------\r\n"
            "Diese Mail enthielt folgende Anlagen:\r\n"
            "\tBericht.pdf\r\n\t\tZahlen\r\n"
            "\tKURZ.TXT\r\n"
            "\tFoto(2).jpg (Originalname: Foto.jpg)\r\n"
            "\tgleich.doc\r\n");
}

TEST(MailDocument, ComposedFromProfileAndMail) {
  testing::Job job;
  job.header = "From: \"Berg, Anna\" <anna@berg.de>\r\nTo: Max <max@example.de>\r\nSubject: <$Page> 100%d\r\nX-Mailer: Q\r\n";
  job.body = "Zeile\x01mit\x1b Steuerzeichen\tund Tab\r\n";
  job.attachments = {{"Plan.pdf", "", "", "", "", false}};
  StoredMail mail = readBack(job);
  ComposeContext ctx;
  ctx.shortFields = {"From:", "Subject:", "Date:"};
  ctx.printDate = "04.07.2003 10:15";
  ctx.now = "04.07.2003 10:15:00";

  PrintProfile p;
  PageDocument doc = composeMail(mail, p, ctx);
  // Default profile: the headline shows the From: display name and the subject as it stands, codes
  // and "%d" included. fieldLineText fills the page number only into the footer.
  EXPECT_EQ(fieldLineText(doc.headline, 3), "Berg, Anna - <$Page> 100%d");
  EXPECT_EQ(fieldLineText(doc.footer, 3), "Seite 3");
  ASSERT_EQ(doc.paragraphs.size(), 3u);
  // The job's header has no Date:, so the one from ctx.now is added after the short fields.
  EXPECT_EQ(doc.paragraphs[0].text,
            "From: \"Berg, Anna\" <anna@berg.de>\r\nSubject: <$Page> 100%d\r\nDate: 04.07.2003 10:15:00\r\n\r\n\r\n");
  // The hanging indent lines up the wrapped part of a field value after the first line.
  EXPECT_EQ(doc.paragraphs[0].leftIndent, kHeaderHangingIndent);
  EXPECT_EQ(doc.paragraphs[0].firstLineIndent, -kHeaderHangingIndent);
  // composeMail turns each control character into a blank, here giving two blanks before
  // "Steuerzeichen", and keeps the TAB.
  EXPECT_EQ(doc.paragraphs[1].text, "Zeile mit  Steuerzeichen\tund Tab\r\n");
  EXPECT_NE(doc.paragraphs[2].text.find("\tPlan.pdf\r\n"), std::string::npos);

  // a sent mail takes the name from To:, the patterns from the profile
  mail.header.stateFlags = 0;
  // With header 0 and showAttach false only the body paragraph is left. <$PrintDate> takes
  // ctx.printDate.
  p.headlineCaption = "<$Name> am <$PrintDate>";
  p.footer = false;
  p.header = 0;
  p.showAttach = false;
  doc = composeMail(mail, p, ctx);
  EXPECT_EQ(fieldLineText(doc.headline, 1), "Max am 04.07.2003 10:15");
  EXPECT_TRUE(doc.footer.empty());
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  EXPECT_EQ(doc.paragraphs[0].text, "Zeile mit  Steuerzeichen\tund Tab\r\n");
}

TEST(MailDocument, HtmlBodyWalkedOrPrintedAsItsSource) {
  testing::Job job;
  job.bodyKind = 4;
  job.body = "<p>Gr&uuml;&szlig;e</p><ul><li>eins</ul><hr>";
  StoredMail mail = readBack(job);
  PrintProfile p;
  p.header = 0;
  p.showAttach = false;

  p.alwaysAsText = false;
  auto walked = composeMail(mail, p, {});
  std::vector<std::string> texts;
  for (const auto& para : walked.paragraphs) texts.push_back(para.rule ? "<rule>" : para.text);
  // The walked HTML: "&uuml;" and "&szlig;" are unknown entities and lose only their '&'. The list
  // item gets the first indent step of 500.
  EXPECT_EQ(texts, (std::vector<std::string>{"Gruuml;szlig;e", "    \x95\teins", "<rule>"}));
  EXPECT_EQ(walked.paragraphs[1].leftIndent, 500);

  // as text: the converter's text, or the source when there is none
  p.alwaysAsText = true;
  // With alwaysAsText the converter in ctx decides what is printed. With no converter, or an empty
  // optional, the HTML source is printed. Otherwise the converter's text becomes the single
  // paragraph.
  struct Case {
    const char* name;
    std::function<std::optional<std::string>(const std::string&)> convert;
    std::string printed;
  } cases[] = {
      {"no converter", nullptr, job.body},
      {"conversion failed", [](const std::string&) { return std::optional<std::string>(); }, job.body},
      {"converted", [](const std::string& html) { return std::optional<std::string>("Text von " + std::to_string(html.size())); },
       "Text von " + std::to_string(job.body.size())},
  };
  for (const auto& c : cases) {
    ComposeContext ctx;
    ctx.htmlToText = c.convert;
    auto doc = composeMail(mail, p, ctx);
    ASSERT_EQ(doc.paragraphs.size(), 1u) << c.name;
    EXPECT_EQ(doc.paragraphs[0].text, c.printed) << c.name;
  }
}

TEST(MailDocument, SampleMailShowsItsTwoAttachments) {
  PrintProfile p;
  p.header = 2;
  // sampleMail, printed with the header mode at 2, lists its two attachments. Its headline shows
  // the sender's name and the subject.
  auto doc = composeMail(sampleMail(), p, {});
  ASSERT_EQ(doc.paragraphs.size(), 3u);
  EXPECT_NE(doc.paragraphs[2].text.find("\tPICTURE.BMP\r\n\tSOUND.WAV\r\n"), std::string::npos);
  EXPECT_EQ(fieldLineText(doc.headline, 1), "Erika Mustermann - Einladung zum Sommerfest");
}

}  // namespace
}  // namespace ql::print
