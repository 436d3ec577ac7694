/*
 * Runs importMail end to end. Each test writes a raw mail into a temporary source folder and
 * points the request at fresh user, destination, attachment and temp folders. It then reads the
 * stored file back with readStoredMail to check header fields, body, alternative bodies, info
 * lines and attachment files. A fixed clock and a scripted random source make file numbers and
 * store dates repeatable, since the random draws pick the In<number> file name. Further tests
 * cover number parsing, control characters in decoded headers, unscrambling with code words from
 * the user folder, cleanup after failures, real sample mails and hand-over in memory.
 */
#include "maildriver/import_run.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <fstream>

#include "base/ansi.h"
#include "base/scrambler.h"
#include "base/tests/temp_dir.h"
#include "maildriver/driver_texts.h"
#include "maildriver/mailfile/mail_file_reader.h"
#include "maildriver/mime/transfer_codecs.h"

namespace ql::mail {
namespace {

using testing::readFile;
using testing::TempDir;

#ifdef _WIN32
// The separator the driver puts between the destination folder and the file name in error texts.
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

class FixedClock final : public Clock {
 public:
  LocalTime now() const override { return {2024, 5, 6, 7, 8, 9}; }
};
// The clock's time as one digit string; tests pass it through currencyOf to compare stored dates.
constexpr std::int64_t kNow = 20240506070809;

// Gives the queued values first, then walks on in small steps.
class ScriptedRandom final : public RandomSource {
 public:
  std::deque<double> queued;
  double uniform() override {
    if (!queued.empty()) {
      double v = queued.front();
      queued.pop_front();
      return v;
    }
    // When the queue is empty, each draw adds 0.0731 and wraps below 1: from 0.25 it yields
    // 0.3231, then 0.3962.
    next_ = next_ + 0.0731 >= 1 ? next_ + 0.0731 - 1 : next_ + 0.0731;
    return next_;
  }

 private:
  double next_ = 0.25;
};


std::vector<std::string> filesIn(const TempDir& dir) {
  std::vector<std::string> names;
  // Names as the driver writes them: ANSI bytes (Windows hands wide names back, so convert).
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
#ifdef _WIN32
    std::u8string u8 = e.path().filename().u8string();
    names.push_back(ql::utf8ToAnsi(std::string(u8.begin(), u8.end())));
#else
    names.push_back(e.path().filename().string());
#endif
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ImportTest : public ::testing::Test {
 protected:
  TempDir user, dest, attach, temp, source;
  FixedClock clock;
  ScriptedRandom random;
  ImportRequest request;

  // Writes raw as the source mail and fills every folder path before calling importMail.
  ImportOutcome import(const std::string& raw) {
    request.sourceFile = source.write("mail.eml", raw);
    request.dirUser = user.dir();
    request.dirDest = dest.dir();
    request.dirAttach = attach.dir();
    request.dirTemp = temp.dir();
    ImportEnvironment env{clock, random, {}, {}};
    return importMail(request, env);
  }

  // On a read failure the error goes into the test message and an empty record comes back, so
  // later checks fail instead of crashing.
  StoredMail stored(const std::string& name) {
    std::string error;
    auto m = readStoredMail(dest.file(name), error);
    EXPECT_TRUE(m) << error;
    return m ? *m : StoredMail{};
  }

  StoredMail importAndRead(const std::string& raw) {
    ImportOutcome out = import(raw);
    EXPECT_TRUE(out.ok) << out.text;
    return out.ok ? stored(out.text) : StoredMail{};
  }
};

// The From display name holds a quoted comma and the Date has a two-digit year. Parts are framed
// by --b lines after a preamble and closed by --b--.
std::string multipart(const std::string& subtype, const std::vector<std::string>& parts) {
  std::string raw = "From: \"Meier, Hans\" <hans@example.org>\r\nSubject: Test\r\nDate: Tue, 2 Dec 03 9:05:07 +0100\r\n"
                    "Content-Type: multipart/" + subtype + "; boundary=\"b\"\r\n\r\nPreamble\r\n";
  for (const auto& p : parts) raw += "--b\r\n" + p + "\r\n";
  return raw + "--b--\r\n";
}

TEST_F(ImportTest, PlainMailFillsTheRecord) {
  request.account = "Hauptkonto";
  request.addState = 2;
  // The draw 0.5 gives file number 500000, as the expected name shows.
  random.queued = {0.5};
  ImportOutcome out = import(
      "From: \"Meier, Hans-Joachim von und zu Lauterbach\" <h@example.org>\r\nSubject: =?iso-8859-1?Q?Gr=FC=DFe?=\r\n"
      "Date: Tue, 2 Dec 03 9:05:07 +0100\r\nX-Priority: 1 (Highest)\r\n\r\nHallo\r\n");
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.text, "In500000.new");
  StoredMail m = stored(out.text);
  // addState 2 is stored as state flags 3, and X-Priority 1 as priority 2.
  EXPECT_EQ(m.header.stateFlags, 3);
  EXPECT_EQ(m.header.priority, 2);
  // The display name is cut to 34 characters and the account to 8.
  EXPECT_EQ(m.header.fromName, std::string("Meier, Hans-Joachim von und zu Lauterbach").substr(0, 34));
  EXPECT_EQ(m.header.subject, "Gr\xfc\xdf" "e");
  // The Date header's own clock time is kept without applying its +0100 offset, with the two-digit
  // year widened and four zeros after the packed digits.
  EXPECT_EQ(m.header.mailDate, 200312020905070000);
  EXPECT_EQ(m.header.storeDate, currencyOf(kNow));
  EXPECT_EQ(m.header.account, "Hauptkon");
  EXPECT_EQ(m.header.formatMark, 200);
  EXPECT_EQ(m.header.bodyKind, 0);
  EXPECT_EQ(m.header.hasAttachments, 0);
  EXPECT_EQ(m.header.sourceSize, static_cast<std::int32_t>(std::filesystem::file_size(request.sourceFile)));
  EXPECT_EQ(m.body, "Hallo\r\n");
  EXPECT_EQ(m.info, "");
  // The stored header block puts X-Priority first and holds the Subject decoded to Latin-1 bytes.
  EXPECT_EQ(m.headerBlock, "X-Priority: 1 (Highest)\r\nFrom: \"Meier, Hans-Joachim von und zu Lauterbach\" <h@example.org>\r\n"
                      "Subject: Gr\xfc\xdf" "e\r\nDate: Tue, 2 Dec 03 9:05:07 +0100\r\n");
}

TEST_F(ImportTest, DatesAndFileNames) {
  request.fileExt = "txt";
  request.reserved = "1\r\nwhatever";
  std::ofstream(dest.file("In500000.new")) << "x";  // the number is taken whatever the extension
  std::filesystem::create_directory(dest.file("In1.dir"));  // a directory does not count
  // The first draw hits the existing In500000 file, so the second draw, 0.0, gives number 1;
  // In1.dir is a directory and does not block it.
  random.queued = {0.5, 0.0};
  ImportOutcome out = import("Subject: ohne Datum\r\n\r\nText");
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.text, "In1.txt");
  StoredMail m = stored(out.text);
  // Without a Date header, both mail date and store date come from the clock.
  EXPECT_EQ(m.header.mailDate, currencyOf(kNow));
  EXPECT_EQ(m.header.storeDate, m.header.mailDate);
}

// A caller storing many mails keeps the taken numbers itself, also those of mails the folder
// does not show yet.
TEST_F(ImportTest, TakenNumbersGivenByTheCallerAreAvoided) {
  const std::set<long> taken{500000};
  random.queued = {0.5, 0.0};
  request.sourceFile = source.write("mail.eml", "Subject: x\r\n\r\nText");
  request.dirUser = user.dir();
  request.dirDest = dest.dir();
  request.dirAttach = attach.dir();
  request.dirTemp = temp.dir();
  ImportEnvironment env{clock, random, {}, {}};
  // The caller's set is checked as well as the folder, so 500000 is refused and the next draw
  // gives 1.
  env.takenNumbers = &taken;
  ImportOutcome out = importMail(request, env);  // the empty folder alone would give In500000
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.text, "In1.new");
}

TEST(StoredMailNumber, OnlyTheStoresOwnNamesCount) {
  // Only "In" in any case, followed by one to six digits without a leading zero, a dot and an
  // extension, yields a number.
  const std::pair<const char*, std::optional<long>> cases[] = {
      {"In12.new", 12}, {"in5.old", 5}, {"IN999999.txt", 999999}, {"In012.new", std::nullopt},
      {"In1234567.new", std::nullopt}, {"In.new", std::nullopt}, {"In1x.new", std::nullopt},
      {"In7", std::nullopt}, {"Out1.new", std::nullopt},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(storedMailNumber(name), number) << name;
}

TEST_F(ImportTest, AlternativeHtmlBecomesAnAlternativeBody) {
  StoredMail m = importAndRead(multipart("alternative", {"Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nGr=FC=DFe",
                                                         "Content-Type: text/html\r\n\r\n<p>Hallo</p>",
                                                         "Content-Type: text/html\r\n\r\n<p>Zwei</p>"}));
  // bodyKind 1 and altKinds 4 mark the HTML alternative; the AltBody line ends with 12, the length
  // of <p>Hallo</p>.
  EXPECT_EQ(m.header.bodyKind, 1);
  EXPECT_EQ(m.header.altKinds, 4);
  EXPECT_EQ(m.body, "Gr\xfc\xdf" "e");
  EXPECT_EQ(m.altBodies, "<p>Hallo</p>");
  EXPECT_EQ(m.info.substr(0, 21), "AltBody=html,1,12\r\nAt");  // the second HTML part is an attachment
  EXPECT_EQ(filesIn(attach), std::vector<std::string>{"Text.htm"});
  // The second HTML part saved as Text.htm sets hasAttachments, which is stored as -1.
  EXPECT_EQ(m.header.hasAttachments, -1);
  EXPECT_EQ(m.header.moreFlags, 0);
  // The quoted display name keeps its comma.
  EXPECT_EQ(m.header.fromName, "Meier, Hans");
}

// Alternative bodies and their flags follow what is written: an empty alternative is none.
TEST_F(ImportTest, EmptyAlternativesAreSkipped) {
  struct Case {
    std::vector<std::string> alternatives;  // inside a multipart/alternative behind a plain text part
    std::int16_t altKinds;
    std::string info;
    std::string altBodies;
    std::int32_t moreFlags;
    std::vector<std::string> files;
  };
  // Case one: the HTML alternative is empty, so there is no AltBody line and no flag. Case four:
  // the base64 HTML decodes to nothing and is skipped. The first richtext becomes the alternative
  // with length 6, and the second is saved as Text.rtf.
  const Case cases[] = {
      {{"Content-Type: text/plain\r\n\r\nzwei", "Content-Type: text/html\r\n\r\n"}, 0, "", "", 0, {}},
      {{"Content-Type: text/plain\r\n\r\nzwei", "Content-Type: text/html\r\n\r\n<p>x</p>"}, 4, "AltBody=html,1,8\r\n", "<p>x</p>",
       kMoreFlagSeveralTexts, {}},
      {{"Content-Type: text/html\r\n\r\n", "Content-Type: text/html\r\n\r\n<p>x</p>", "Content-Type: text/enriched\r\n\r\n"}, 4,
       "AltBody=html,1,8\r\n", "<p>x</p>", 0, {}},
      {{"Content-Type: text/plain\r\n\r\nzwei", "Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n\r\n",
        "Content-Type: text/richtext\r\n\r\n{\\rtf}", "Content-Type: text/richtext\r\n\r\n{\\rtf2}"},
       3, "AltBody=richtext,1,6\r\n", "{\\rtf}", kMoreFlagSeveralTexts, {"Text.rtf"}},
  };
  for (const auto& c : cases) {
    std::string inner = "Content-Type: multipart/alternative; boundary=\"i\"\r\n\r\n";
    for (const auto& a : c.alternatives) inner += "--i\r\n" + a + "\r\n";
    inner += "--i--";
    StoredMail m = importAndRead(multipart("mixed", {"Content-Type: text/plain\r\n\r\neins", inner}));
    SCOPED_TRACE(c.info);
    EXPECT_EQ(m.header.altKinds, c.altKinds);
    EXPECT_EQ(m.info.substr(0, m.info.find("Attach=")), c.info);
    EXPECT_EQ(m.altBodies, c.altBodies);
    EXPECT_EQ(m.header.moreFlags, c.moreFlags);
    EXPECT_EQ(filesIn(attach), c.files);
    // Empties the attachment folder so that each case sees only its own files.
    std::filesystem::remove_all(attach.path());
    std::filesystem::create_directories(attach.path());
  }
}

// Nesting deeper than the library splits is kept whole as an embedded mail; opening that mail
// again reaches the innermost text.
TEST_F(ImportTest, OverDeepNestingIsKeptWhole) {
  // Sixty levels of multipart/mixed, each with its own boundary, around one text part.
  const int levels = 60;
  std::string raw = "From: a@example.org\r\nSubject: tief\r\n";
  for (int level = 0; level < levels; ++level)
    raw += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(level) + "\"\r\n\r\n--b" + std::to_string(level) + "\r\n";
  raw += "Content-Type: text/plain\r\n\r\nDer innerste Text\r\n";
  for (int level = levels; level-- > 0;) raw += "--b" + std::to_string(level) + "--\r\n";

  std::string text = importAndRead(raw).body;
  // Each round reimports the single file that holds the remainder that was too deep; at most three
  // rounds are allowed to reach the text.
  for (int round = 0; round < 3 && text.find("Der innerste Text") == std::string::npos; ++round) {
    std::vector<std::string> files = filesIn(attach);
    ASSERT_EQ(files.size(), 1u) << "round " << round;
    std::string kept = readFile(attach.file(files[0]));
    // Removing the file leaves only the next round's output in the folder.
    std::filesystem::remove(attach.file(files[0]));
    EXPECT_EQ(kept.rfind("Content-Type: multipart/mixed; boundary=", 0), 0u) << kept.substr(0, 80);
    StoredMail inner = importAndRead(kept);
    text = inner.body;
  }
  EXPECT_EQ(text, "Der innerste Text");
}

TEST_F(ImportTest, MixedTextPartsAndAttachments) {
  StoredMail m = importAndRead(multipart("mixed", {"Content-Type: text/html\r\n\r\n<b>eins</b>",
                                                   "Content-Type: text/plain\r\n\r\nzwei",
                                                   "Content-Type: text/html\r\n\r\n<i>drei</i>",
                                                   "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"notiz.txt\"\r\n\r\nvier",
                                                   "Content-Type: text/plain; format=flowed; charset=utf-8\r\n\r\n\xc3\xa4",
                                                   "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n\xc3\xa4\xc2\xa7"}));
  // bodyKind 4 for several text parts: the first HTML part and the plain parts join the body,
  // while the later HTML part and the part marked as an attachment become files.
  EXPECT_EQ(m.header.bodyKind, 4);
  EXPECT_EQ(m.body, "<b>eins</b>zwei\xc3\xa4\xe4\xa7");  // utf-8 as the second parameter is not converted
  EXPECT_EQ(filesIn(attach), (std::vector<std::string>{"Text.htm", "notiz.txt"}));
  EXPECT_EQ(readFile(attach.file("notiz.txt")), "vier");
}

TEST_F(ImportTest, DeliveryStatusGetsANotice) {
  StoredMail m = importAndRead(multipart("report", {"Content-Type: text/plain\r\n\r\nNicht zustellbar.\r\n",
                                                    "Content-Type: message/delivery-status\r\n\r\nStatus: 5.1.1"}));
  // A notice line goes before the part of type message/delivery-status, and that part's text ends
  // the body.
  EXPECT_NE(m.body.find("~~~~~~~~~~ Quillo - Hinweis"), std::string::npos);
  EXPECT_NE(m.body.find(ql::utf8ToAnsi("Der folgende Teil der Nachricht ist vom Typ: message/delivery-status\r\n")),
            std::string::npos);
  EXPECT_EQ(m.body.substr(m.body.size() - 13), "Status: 5.1.1");
}

TEST_F(ImportTest, DigestPartsBecomeEmbeddedMails) {
  StoredMail m = importAndRead(multipart("digest", {"\r\nFrom: a@example.org\r\nSubject: eins\r\n\r\nA",
                                                    "Content-Type: text/plain\r\n\r\nSubject: zwei\r\n\r\nB",
                                                    "Content-Type: message/external-body; name=\"x.bin\"\r\n\r\nSubject: drei\r\n\r\nC"}));
  // Every digest part, whatever its Content-Type, is stored as an embedded mail named from its
  // subject. The sender's name comes first only when a From header exists.
  EXPECT_EQ(filesIn(attach), (std::vector<std::string>{"a@example.org - eins.msg", "drei.msg", "zwei.msg"}));
  EXPECT_EQ(m.body, "");
  EXPECT_NE(m.info.find("Attach32=a@example.org - eins.msg\t\t\t1\t\r\n"), std::string::npos);
}

TEST_F(ImportTest, SinglePartWithoutTextIsStoredAsAttachment) {
  StoredMail m = importAndRead("Subject: PDF\r\nContent-Type: application/pdf\r\nContent-Description: Rechnung\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0x\r\n");
  // With no text part, the PDF is saved under its description plus the type's extension, and the
  // body says where it went.
  EXPECT_EQ(filesIn(attach), std::vector<std::string>{"Rechnung.pdf"});
  EXPECT_EQ(readFile(attach.file("Rechnung.pdf")), "%PDF-1");
  EXPECT_EQ(m.body, "Der Inhalt dieser Mail kann nicht direkt dargestellt werden.\r\nTyp: application/pdf\r\n"
                    "Beschreibung: Rechnung\r\nAls Anlage gespeichert unter: Rechnung.pdf\r\n");
  EXPECT_EQ(m.header.bodyKind, 0);

  StoredMail named = importAndRead("Content-Type: application/pdf; name=\"r.pdf\"\r\n\r\nx");
  // When the part has a name parameter, no explanation goes into the body.
  EXPECT_EQ(named.body, "");
}

TEST_F(ImportTest, SinglePartEmbeddedMail) {
  StoredMail m = importAndRead("Subject: Fwd\r\nContent-Type: message/rfc822\r\n\r\nFrom: x@example.org\r\nSubject: Innen\r\n\r\nText");
  EXPECT_EQ(filesIn(attach), std::vector<std::string>{"x@example.org - Innen.msg"});
  EXPECT_EQ(m.body, ql::utf8ToAnsi("Diese Mail enthält eine weitere Mail als Anlage.\r\nGespeichert unter: x@example.org - Innen.msg\r\n"));
}

TEST_F(ImportTest, UuencodedFileInAPlainBody) {
  StoredMail m = importAndRead("Subject: uu\r\n\r\nAnbei:\r\nbegin 644 cat.txt\r\n#0V%T\r\n`\r\n\r\nend\r\nGruss\r\n");
  // The uuencoded block is cut out of the stored body and saved under the name from its begin
  // line.
  EXPECT_EQ(m.body, "Anbei:\r\n\r\nGruss\r\n");
  EXPECT_EQ(readFile(attach.file("cat.txt")), "Cat");
}

TEST_F(ImportTest, DecodedControlCharactersCannotBreakBlocks) {
  StoredMail m = importAndRead(multipart("mixed", {"Content-Type: text/plain\r\n\r\nx",
                                                   "Content-Type: image/png\r\nContent-Description: =?x?Q?a=09b=0D=0Ac?=\r\n\r\ny"}) +
                               "");
  // Tab, CR and LF decoded from the Q-encoded description each become a space, both in the file
  // name and in the Attach32 line.
  EXPECT_NE(m.info.find("Attach32=a b  c.png\t\ta b  c\t0\t\r\n"), std::string::npos) << m.info;
  ImportOutcome out = import("Subject: =?x?Q?eins=0D=0AX-Injected:_zwei=00?=\r\n\r\nText");
  ASSERT_TRUE(out.ok);
  StoredMail h = stored(out.text);
  // CR, LF and NUL in the decoded subject also become spaces, so the second header stays inside
  // the Subject line.
  EXPECT_EQ(h.headerBlock, "Subject: eins  X-Injected: zwei \r\n");
}

TEST_F(ImportTest, EncryptedTextIsUnscrambledIntoTheBody) {
  const std::string secret = "Geheimer Text, der lang genug ist.";
  // The client scrambles with the code word scrambled by the fixed key; one chunk for this length
  // when it is a multiple of the key length.
  const std::string codeWord(ql::kDefaultScramblerKey);
  // Pads the secret with dots up to a whole number of key lengths.
  std::string padded = secret + std::string(codeWord.size() - secret.size() % codeWord.size(), '.');
  std::string scrambled = ql::scramble(padded, ql::scramble(codeWord, ql::kDefaultScramblerKey));
  auto b64 = [](const std::string& s) {
    StringSink sink;
    Base64Encoder e;
    e.feed(s, sink);
    e.finish(sink);
    return sink.data();
  };
  // The scrambled text travels as a base64 attachment named qlcrypt.~cr, under an Encrypted header
  // that names the account.
  std::string raw = "Encrypted: Quillo Standard\r\n" +
                    multipart("mixed", {"Content-Type: application/octet-stream; name=qlcrypt.~cr\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                        b64(scrambled)});
  StoredMail m = importAndRead(raw);
  // The padded text becomes the body, Crypt=Default is recorded, and no attachment file remains.
  EXPECT_EQ(m.body, padded);
  EXPECT_EQ(m.info, "Crypt=Default\r\n");
  EXPECT_EQ(m.header.encrypted, 1);
  EXPECT_TRUE(filesIn(attach).empty());

  // Unknown account: the text is kept as an attachment and the body says why.
  StoredMail failed = importAndRead("Encrypted: quillo Privat\r\n" +
                                    multipart("mixed", {"Content-Type: application/octet-stream; name=qlcrypt.~cr\r\n\r\nxyz"}));
  EXPECT_EQ(failed.header.encrypted, 0);
  // With no code word, the body is the failure text followed by an empty line, and the data is
  // saved as an attachment.
  EXPECT_EQ(failed.body, driverText(kTxtDecryptFailed, driverText(kTxtNoCodeWord)) + "\r\n\r\n");
  EXPECT_EQ(filesIn(attach), std::vector<std::string>{ql::utf8ToAnsi("Verschlüsselter Text.dat")});

  // Other accounts take their code word from the scrambled list; an empty code word counts as
  // none (it would leave the unscrambler without a key length).
  const std::string list = std::string("Privat") + '\0' + "\r\n" + "Anders" + '\0' + "Kennwort\r\n";
  // The list holds one entry per CRLF line, each an account name, a NUL and a code word, all
  // scrambled with the default key.
  std::ofstream(user.file("codew.lst"), std::ios::binary) << ql::scramble(list, ql::kDefaultScramblerKey);
  const std::string other = "Sechzehn Zeichen";  // two rounds of the 8-character key, one chunk
  // The header word, the account name and the attachment name are all matched here without regard
  // to case.
  StoredMail anders = importAndRead(
      "Encrypted: QUILLO anders\r\n" +
      multipart("mixed", {"Content-Type: application/octet-stream; name=QLCRYPT.~CR\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                          b64(ql::scramble(other, ql::scramble("Kennwort", ql::kDefaultScramblerKey)))}));
  EXPECT_EQ(anders.body, other);
  EXPECT_EQ(anders.header.encrypted, 1);
  // Privat is in the list, but with an empty code word, so it fails the same way as an unknown
  // account.
  StoredMail empty = importAndRead("Encrypted: quillo Privat\r\n" +
                                   multipart("mixed", {"Content-Type: application/octet-stream; name=qlcrypt.~cr\r\n\r\nxyz"}));
  EXPECT_EQ(empty.header.encrypted, 0);
  EXPECT_EQ(empty.body, driverText(kTxtDecryptFailed, driverText(kTxtNoCodeWord)) + "\r\n\r\n");
}

TEST_F(ImportTest, FailuresLeaveNothingBehind) {
  // Importing once fills the request; removing the source then makes the second call fail with the
  // not-found text.
  ImportOutcome missing = import("");
  std::filesystem::remove(request.sourceFile);
  missing = importMail(request, ImportEnvironment{clock, random, {}, {}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text, "Datei nicht gefunden (" + request.sourceFile + ").");

  // The destination is missing: the attachments already written are taken back.
  request.dirDest = dest.file("fehlt");
  request.sourceFile = source.write("m.eml", multipart("mixed", {"Content-Type: image/png\r\n\r\nx", "Content-Type: image/gif\r\n\r\ny"}));
  ImportOutcome out = importMail(request, ImportEnvironment{clock, random, {}, {}});
  EXPECT_FALSE(out.ok);
  // The error starts with the save failure text and, on the next line, the target path inside the
  // missing folder.
  EXPECT_EQ(out.text.rfind(driverText(kTxtSaveMailFailed) + "\r\n" + dest.file("fehlt") + kSeparator + "In", 0), 0u) << out.text;
  EXPECT_TRUE(filesIn(attach).empty());

  // The second attachment cannot be written (a folder has its name): the first is taken back,
  // and neither the mail nor a part of it reaches the destination.
  request.dirDest = dest.dir();
  const std::vector<std::string> destBefore = filesIn(dest);  // the empty mail imported above
  // A folder already named Bild.gif makes writing the second attachment fail.
  std::filesystem::create_directory(attach.file("Bild.gif"));
  out = importMail(request, ImportEnvironment{clock, random, {}, {}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text.rfind(driverText(kTxtSaveAttachmentFailed), 0), 0u) << out.text;
  EXPECT_EQ(filesIn(attach), std::vector<std::string>{"Bild.gif"});
  // The destination keeps only what it held before.
  EXPECT_EQ(filesIn(dest), destBefore);
}

TEST_F(ImportTest, MailWithoutTextOrAttachments) {
  StoredMail m = importAndRead(multipart("mixed", {"Content-Type: multipart/alternative; boundary=c\r\n\r\n--c--"}));
  // An empty alternative inside a mixed mail leaves info and body empty, while the header block is
  // still stored.
  EXPECT_EQ(m.header.infoLength, 0);
  EXPECT_EQ(m.header.bodyLength, 0);
  EXPECT_GT(m.header.headerLength, 0);
}

// Every real sample message must import, and the stored file must hold together.
// The sample mails of Python's email tests and of enmime (Debian packages); false when a package
// is missing.
bool forEachSampleMail(const std::function<void(const std::filesystem::path&)>& each) {
  const char* roots[] = {"/usr/lib/python3.11/test/test_email/data", "/usr/share/gocode/src/github.com/jhillyerd/enmime/testdata"};
  // Both roots must exist; otherwise nothing is visited, and the caller skips the test.
  for (const char* root : roots)
    if (!std::filesystem::is_directory(root)) return false;
  for (const char* root : roots) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      std::string name = e.path().filename().string();
      // Only files named msg_*.txt or ending in .raw are taken as mails.
      if ((name.rfind("msg_", 0) == 0 && e.path().extension() == ".txt") || e.path().extension() == ".raw") each(e.path());
    }
  }
  return true;
}
constexpr const char* kSamplesMissing = "sample mails missing (packages libpython3.11-testsuite, golang-github-jhillyerd-enmime-dev)";

TEST_F(ImportTest, RealSampleMessagesImport) {
  int imported = 0;
  const bool found = forEachSampleMail([&](const std::filesystem::path& path) {
    ImportOutcome out = import(readFile(path.string()));
    ASSERT_TRUE(out.ok) << path << ": " << out.text;
    // The shared reader takes the file back: lengths, info lines, attachments present.
    StoredMail m = stored(out.text);
    // Every attachment named in the stored info exists, and their number matches the files
    // written.
    EXPECT_TRUE(missingAttachments(m, attach.dir()).empty()) << path;
    EXPECT_EQ(m.attachments.size(), filesIn(attach).size()) << path;
    EXPECT_EQ(m.header.hasAttachments != 0, !m.attachments.empty()) << path;
    // Header lines must reach the stored block without tabs.
    EXPECT_EQ(m.headerBlock.find('\t'), std::string::npos) << path;
    // Both folders are cleared after each mail, so every count refers to a single import.
    std::filesystem::remove_all(attach.path());
    std::filesystem::create_directories(attach.path());
    std::filesystem::remove(dest.file(out.text));
    ++imported;
  });
  if (!found) GTEST_SKIP() << kSamplesMissing;
  EXPECT_GT(imported, 0);
}

// The receive run hands mails of usual size over in memory: what is stored must not depend on
// it. The memory import is given a file name that does not exist, so it cannot read the file.
TEST_F(ImportTest, AMailHandedOverInMemoryIsStoredAsFromItsFile) {
  auto storeOnce = [&](const std::string& raw, bool inMemory) {
    ImportRequest r;
    // The in-memory run names a file that is never written, so any read of it would fail.
    r.sourceFile = inMemory ? source.file("never written.eml") : source.write("mail.eml", raw);
    if (inMemory) r.sourceBytes = std::make_shared<const std::string>(raw);
    r.dirUser = user.dir();
    r.dirDest = dest.dir();
    r.dirAttach = attach.dir();
    r.dirTemp = temp.dir();
    // A fresh random source for each run gives both runs the same draws, and so the same file
    // numbers.
    ScriptedRandom sameDraws;
    ImportEnvironment env{clock, sameDraws, {}, {}};
    const ImportOutcome out = importMail(r, env);
    // Collects the outcome and every file in the destination and attachment folders, then empties
    // those folders for the next run.
    std::map<std::string, std::string> files{{"outcome", std::to_string(out.ok) + " " + out.text}};
    for (const TempDir* dir : {&dest, &attach}) {
      for (const auto& name : filesIn(*dir)) files[name] = readFile(dir->file(name));
      std::filesystem::remove_all(dir->path());
      std::filesystem::create_directories(dir->path());
    }
    return files;
  };
  int compared = 0;
  const bool found = forEachSampleMail([&](const std::filesystem::path& path) {
    const std::string raw = readFile(path.string());
    EXPECT_EQ(storeOnce(raw, false), storeOnce(raw, true)) << path;
    ++compared;
  });
  if (!found) GTEST_SKIP() << kSamplesMissing;
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace ql::mail
