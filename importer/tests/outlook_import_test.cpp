/*
 * Tests the mail-client import helpers: outlookDate turns automation dates into header date text,
 * outlookMessage builds a header and plain body from an OutlookMail, and outlookFolderImage with
 * outlookChoice decides which folders can be picked. ImportRun::numbered reads a NumberedMessages
 * source one index at a time and hands each mail to a ClientConnection. Three test doubles record
 * what the run does: ScriptedMessages plays back entries and logs the indexes read,
 * CountingConnection counts begin and end calls and keeps each handed-over file's text, and
 * StatusHost keeps the status lines and the last progress. Whatever the source does, the run must
 * call begin and end once each, reach 100 percent and leave the hand-over directory empty.
 */
#include "importer/outlook_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ansi.h"
#include "base/tests/temp_dir.h"
#include "importer/import_run.h"

namespace ql::importer {
namespace {

// An automation date from a civil date and time, counted by the standard library's calendar.
double automationDate(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  using namespace std::chrono;
  // sys_days differences give whole days since 30 December 1899, so that date is day 0 and 31
  // December 1899 is day 1.
  const auto days = sys_days(year_month_day(year(y), month(mo), day(d))) - sys_days(1899y / December / 30);
  // The time of day is added as a fraction of 86400 seconds, e.g. 06:00:00 adds 0.25.
  return static_cast<double>(days.count()) + (h * 3600 + mi * 60 + s) / 86400.0;
}

TEST(OutlookDate, WeekdayMonthAndLeadingZeros) {
  struct Case {
    double date;
    const char* text;
  };
  // Years 100 and 9999 are the first and last that give text; year 99 and year 10000 give an empty
  // string. For -1.25 the whole part -1 gives 29 December and the 0.25 gives 06:00, not 18:00.
  const Case cases[] = {
      {automationDate(2003, 1, 5, 9, 7, 3), "Sun, 05 Jan 2003 09:07:03"},
      {0.0, "Sat, 30 Dec 1899 00:00:00"},
      {automationDate(2000, 2, 29, 23, 59, 59), "Tue, 29 Feb 2000 23:59:59"},
      {automationDate(2024, 12, 31, 12, 0, 0), "Tue, 31 Dec 2024 12:00:00"},
      {automationDate(1970, 7, 1, 0, 0, 1), "Wed, 01 Jul 1970 00:00:01"},
      {automationDate(2100, 3, 1, 1, 2, 3), "Mon, 01 Mar 2100 01:02:03"},
      {automationDate(100, 1, 1, 0, 0, 0), "Fri, 01 Jan 0100 00:00:00"},
      {automationDate(9999, 12, 31, 23, 59, 59), "Fri, 31 Dec 9999 23:59:59"},
      // before 30 December 1899 the fraction still counts forwards from midnight
      {-1.25, "Fri, 29 Dec 1899 06:00:00"},
      {-2.5, "Thu, 28 Dec 1899 12:00:00"},
      // a time a hair before midnight rounds up into the next day
      {1.0 - 1e-9, "Sun, 31 Dec 1899 00:00:00"},
      // outside what automation dates cover
      {automationDate(10000, 1, 1, 0, 0, 0), ""},
      {automationDate(99, 12, 31, 0, 0, 0), ""},
  };
  // The expected text is weekday, two-digit day, month abbreviation, four-digit year and a 24-hour
  // time with no zone.
  for (const auto& c : cases) EXPECT_EQ(outlookDate(c.date), c.text) << c.date;
}

// Fills every field so each case below only has to clear or change what it tests.
OutlookMail fullMail() {
  OutlookMail m;
  m.senderName = "Anna Beispiel";
  m.to = "Bob; Carla";
  m.cc = "Dora";
  m.bcc = "Emil";
  m.subject = "Gruss";
  m.creationTime = automationDate(2003, 1, 5, 9, 7, 3);
  m.replyRecipientNames = "Fritz";
  m.entryId = "00000000ABCDEF";
  m.body = "Hallo\r\nZweite Zeile";
  m.htmlBody = "<p>Hallo</p>";
  return m;
}

// Content headers and the blank line ending the header block, which every expected message
// carries, even when the body is HTML text.
const std::string kPlain = "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";

TEST(OutlookMessage, HeaderLinesInOrderOnlyWithValues) {
  struct Case {
    const char* name;
    void (*change)(OutlookMail&);
    std::string text;
  };
  const std::string date = "Date: Sun, 05 Jan 2003 09:07:03\r\n";
  // Header order is From, To, CC, BCC, Subject, Date, Reply-To, Message-ID, and an empty field
  // leaves out its whole line. 37626.0 is 5 January 2003 at midnight, and an empty body still ends
  // with the CR LF that follows every body.
  const Case cases[] = {
      {"every field", [](OutlookMail&) {},
       "From: Anna Beispiel\r\nTo: Bob; Carla\r\nCC: Dora\r\nBCC: Emil\r\nSubject: Gruss\r\n" + date +
           "Reply-To: Fritz\r\nMessage-ID: 00000000ABCDEF\r\n" + kPlain + "Hallo\r\nZweite Zeile\r\n"},
      {"no CC, BCC or Reply-To", [](OutlookMail& m) { m.cc = m.bcc = m.replyRecipientNames = ""; },
       "From: Anna Beispiel\r\nTo: Bob; Carla\r\nSubject: Gruss\r\n" + date + "Message-ID: 00000000ABCDEF\r\n" + kPlain +
           "Hallo\r\nZweite Zeile\r\n"},
      {"empty plain body takes the HTML text, still declared plain",
       [](OutlookMail& m) {
         m.body = "";
         m.to = m.cc = m.bcc = m.replyRecipientNames = m.senderName = "";
       },
       "Subject: Gruss\r\n" + date + "Message-ID: 00000000ABCDEF\r\n" + kPlain + "<p>Hallo</p>\r\n"},
      {"nothing but a date",
       [](OutlookMail& m) { m = OutlookMail{}; m.creationTime = 37626.0; },
       "Date: Sun, 05 Jan 2003 00:00:00\r\n" + kPlain + "\r\n"},
      {"umlauts in code page 1252 pass unchanged",
       [](OutlookMail& m) {
         m = OutlookMail{};
         // 1e9 days lies past year 9999, so outlookDate gives an empty string and no Date line is
         // written.
         m.creationTime = 1e9;  // no date line
         // utf8ToAnsi turns the literals into code page 1252 bytes, and the expected text is built
         // the same way, so the comparison is byte for byte.
         m.senderName = utf8ToAnsi("Jürgen Größe");
         m.subject = utf8ToAnsi("Grüße aus Köln");
         m.body = utf8ToAnsi("Schöne Grüße\r\nÄrger? Nein.");
       },
       utf8ToAnsi("From: Jürgen Größe\r\nSubject: Grüße aus Köln\r\n") + kPlain + utf8ToAnsi("Schöne Grüße\r\nÄrger? Nein.\r\n")},
      {"line breaks inside header values become blanks; lone line ends in the body become CR LF",
       [](OutlookMail& m) {
         m = OutlookMail{};
         m.creationTime = 1e9;
         // A CR LF inside the subject would otherwise start a new header line; the expected text
         // shows it folded into one blank, so "Bcc: x@y" stays part of the subject.
         m.subject = "Eins\r\nBcc: x@y";
         m.to = "a\nb";
         // The lone LF and lone CR become CR LF, and the message then adds its own closing CR LF,
         // giving two at the end.
         m.body = "a\nb\rc\r\n";
       },
       "To: a b\r\nSubject: Eins Bcc: x@y\r\n" + kPlain + "a\r\nb\r\nc\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // Every case starts from the full mail, so a case's change is the only difference from the
    // "every field" text.
    OutlookMail m = fullMail();
    c.change(m);
    EXPECT_EQ(outlookMessage(m), c.text) << c.name;
  }
}

// Default item type 0 gives image 5, and every other type, -1 included, gives 0. outlookChoice
// yields the entry id and shown name only for image 5, and empty strings for anything else.
TEST(OutlookFolders, OnlyMailFoldersAreMarkedAndChosen) {
  struct Case {
    int defaultItemType, image;
  };
  for (const Case c : {Case{0, 5}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{5, 0}, Case{-1, 0}}) {
    EXPECT_EQ(outlookFolderImage(c.defaultItemType), c.image) << c.defaultItemType;
    // The node's image comes from outlookFolderImage, so the choice checked below depends only on
    // the item type.
    const OutlookFolderNode node{"Posteingang", "ID" + std::to_string(c.defaultItemType), outlookFolderImage(c.defaultItemType), {}};
    const OutlookChoice choice = outlookChoice(node);
    EXPECT_EQ(choice.source, c.image == 5 ? node.entryId : "") << c.defaultItemType;
    EXPECT_EQ(choice.shown, c.image == 5 ? "Posteingang" : "") << c.defaultItemType;
  }
  // These texts are compared verbatim because the run tests match the last status against
  // kStatusNoOutlookConnection.
  EXPECT_STREQ(kStatusNoOutlookConnection, "Konnte keine OLE-Verbindung zu Outlook herstellen!");
  EXPECT_STREQ(kNoOutlookFound, "Konnte kein Outlook finden!");
}

// Numbered messages as scripted: a text per entry, "-" for an entry that is no mail, "!" for
// one that cannot be read, "X" for a broken connection (throws).
class ScriptedMessages : public NumberedMessages {
 public:
  // countThrows makes count() throw, which stands for a folder that cannot be opened at all.
  explicit ScriptedMessages(std::vector<std::string> entries, bool countThrows = false)
      : entries_(std::move(entries)), countThrows_(countThrows) {}
  std::size_t count() override {
    if (countThrows_) throw std::runtime_error("kein Ordner");
    return entries_.size();
  }
  Read read(std::size_t index, std::string& message) override {
    // The index is logged before the entry is judged, so a read that throws still shows up in
    // reads.
    reads.push_back(index);
    // at() throws std::out_of_range if the run asks for an index past the script.
    const std::string& e = entries_.at(index);
    if (e == "-") return Read::Skipped;
    if (e == "!") return Read::Unreadable;
    if (e == "X") throw std::runtime_error("Verbindung weg");
    message = e;
    return Read::Message;
  }
  std::vector<std::size_t> reads;

 private:
  std::vector<std::string> entries_;
  bool countThrows_;
};

class CountingConnection : public ClientConnection {
 public:
  std::vector<std::string> handedOver;
  int begins = 0, ends = 0;
  bool throws = false;
  // Comma expression: increments begins, then returns 1.
  int beginImport(int) override { return ++begins, 1; }
  void endImport() override { ++ends; }
  int importFile(const std::string& path, int) override {
    if (throws) throw std::runtime_error("Quillo antwortet nicht");
    // The file's text is read at call time, because the run deletes each hand-over file
    // afterwards, as the emptiness checks require.
    handedOver.push_back(ql::testing::readFile(path));
    return 1;
  }
  std::string errorText() override { return "Fehler"; }
};

class StatusHost : public ImportHost {
 public:
  std::vector<std::string> statuses;
  int lastProgress = -1;
  void status(const std::string& text) override { statuses.push_back(text); }
  void progress(int percent) override { lastProgress = percent; }
  bool letMessagesThrough() override { return false; }
  void folderFailed(const std::string&) override {}
};

TEST(ImportRunNumbered, SkipsOtherItemsCountsUnreadableAndEndsOnBrokenSource) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    bool countThrows;
    std::vector<std::string> handedOver;
    std::size_t failed;
    std::vector<std::size_t> reads;
    const char* lastStatus;
  };
  // A "-" entry is neither handed over nor counted as a failure. A "!" entry counts as one failure
  // and reading goes on, so the last status is the reading text rather than the success text. A
  // throwing read ends the run after index 1, and a throwing count reads nothing; both count one
  // failure and end on the status passed to numbered.
  const Case cases[] = {
      {"a meeting request between two mails", {"M1\r\n", "-", "M2\r\n"}, false, {"M1\r\n", "M2\r\n"}, 0, {0, 1, 2},
       "Import erfolgreich abgeschlossen."},
      {"an unreadable mail is counted and the next follows", {"M1\r\n", "!", "M3\r\n"}, false, {"M1\r\n", "M3\r\n"}, 1,
       {0, 1, 2}, "Lese Nachrichten..."},
      {"a broken connection ends the run, earlier mails stay", {"M1\r\n", "X", "M3\r\n"}, false, {"M1\r\n"}, 1, {0, 1},
       "Konnte keine OLE-Verbindung zu Outlook herstellen!"},
      {"no folder", {"M1\r\n"}, true, {}, 1, {}, "Konnte keine OLE-Verbindung zu Outlook herstellen!"},
      {"an empty folder", {}, false, {}, 0, {}, "Import erfolgreich abgeschlossen."},
  };
  for (const auto& c : cases) {
    ql::testing::TempDir temp;
    CountingConnection connection;
    StatusHost host;
    ScriptedMessages source(c.entries, c.countThrows);
    // The directory gets a trailing "/" because hand-over files are created directly inside it.
    ImportRun run(connection, host, temp.path().string() + "/", 3, 0);
    // The second argument is the status the run shows when the source breaks, and it is what the
    // last two cases expect last.
    const ImportOutcome outcome = run.numbered(source, kStatusNoOutlookConnection);
    EXPECT_EQ(connection.handedOver, c.handedOver) << c.name;
    EXPECT_EQ(outcome.stored, c.handedOver.size()) << c.name;
    EXPECT_EQ(outcome.failed, c.failed) << c.name;
    // With these cases succeeded() is true exactly when no entry failed.
    EXPECT_EQ(outcome.succeeded(), c.failed == 0) << c.name;
    EXPECT_EQ(source.reads, c.reads) << c.name;
    EXPECT_EQ(connection.begins, 1) << c.name;
    EXPECT_EQ(connection.ends, 1) << c.name;
    ASSERT_FALSE(host.statuses.empty()) << c.name;
    EXPECT_EQ(host.statuses.back(), c.lastStatus) << c.name;
    EXPECT_EQ(host.lastProgress, 100) << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << c.name;  // hand-over files deleted
  }
}

// An exception from importFile leaves numbered instead of being counted as a broken source. Only
// index 0 is read, end is still called, the source-failure status never appears and no hand-over
// file remains.
TEST(ImportRunNumbered, TheConnectionsFailureIsNotTakenForTheSources) {
  ql::testing::TempDir temp;
  CountingConnection connection;
  connection.throws = true;
  StatusHost host;
  ScriptedMessages source({"M1\r\n", "M2\r\n"});
  ImportRun run(connection, host, temp.path().string() + "/", 3, 0);
  EXPECT_THROW(run.numbered(source, kStatusNoOutlookConnection), std::runtime_error);
  EXPECT_EQ(source.reads, std::vector<std::size_t>{0});
  EXPECT_EQ(connection.ends, 1);
  for (const auto& s : host.statuses) EXPECT_NE(s, kStatusNoOutlookConnection);
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

}  // namespace
}  // namespace ql::importer
