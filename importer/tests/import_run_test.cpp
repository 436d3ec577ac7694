/*
 * Runs ImportRun over each source kind against a RecordingConnection and a RecordingHost: mbox
 * files, Outlook Express and Pegasus folder files, Eudora and Opera trees, and lists of single
 * files. The connection keeps what each hand-over file held at the moment of the call and answers
 * from a script, while the host counts pumps to cancel on cue. The tests check outcome counts,
 * statuses, progress, one endImport for each begun import, and that no quilloimport file is left
 * behind.
 */
#include "importer/import_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/tests/temp_dir.h"
#include "importer/folder_listing.h"
#include "importer/program_folders.h"
#include "importer/tests/dbx_fixture.h"

namespace ql::importer {
namespace {

// A script value that makes importFile throw instead of returning.
constexpr int kThrows = 99;

// Stands in for the client's connection: keeps what each hand-over file held when it was handed
// over, and answers ImportFile as scripted (by call number from 1; stored otherwise).
class RecordingConnection : public ClientConnection {
 public:
  // beginImport's answer; 0 makes the import refuse to start in NoImportWithoutSourceOrFolder.
  int beginResult = 1;
  std::map<int, int> script;
  std::vector<std::string> handedOver, paths;
  std::vector<int> directions;
  int begins = 0, ends = 0, destination = 0;

  int beginImport(int d) override {
    ++begins;
    destination = d;
    return beginResult;
  }
  void endImport() override { ++ends; }
  // Each call must come after the one beginImport and before endImport. The file is read now
  // because the run hands every mail over through the same path, so only reading at the call keeps
  // each mail.
  int importFile(const std::string& path, int direction) override {
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 0);
    paths.push_back(path);
    handedOver.push_back(ql::testing::readFile(path));
    directions.push_back(direction);
    // handedOver already holds this call, so the first call looks up 1.
    auto it = script.find(static_cast<int>(handedOver.size()));
    int result = it == script.end() ? 1 : it->second;
    if (result == kThrows) throw std::runtime_error("Verbindung verloren");
    return result;
  }
  std::string errorText() override { return "Fehler des Clients"; }
};

class RecordingHost : public ImportHost {
 public:
  std::vector<std::string> statuses, boxes;
  std::vector<int> percents;
  int cancelAfter = -1;  // pumps before the user cancels
  int pumps = 0;
  void status(const std::string& text) override { statuses.push_back(text); }
  void progress(int percent) override {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    percents.push_back(percent);
  }
  // True only on the cancelAfter-th pump; -1 is never reached, as the count starts at 1.
  bool letMessagesThrough() override { return ++pumps == cancelAfter; }
  void folderFailed(const std::string& text) override { boxes.push_back(text); }
};

// rfind with position 0 is a prefix test on the file name.
std::vector<std::string> handoverFilesIn(const ql::testing::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("quilloimport", 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

const std::string kSep = "From anna@example.org Mon Jan  5 12:34:56 2004\n";
// Three mails with LF line ends behind Unix separator lines; they must arrive as CRLF text without
// the separators.
const std::string kMbox = kSep + "Subject: 1\n\neins\n" + kSep + "Subject: 2\n\nzwei\n" + kSep + "Subject: 3\n\ndrei\n";

struct RunCase {
  const char* name;
  std::map<int, int> script;
  int cancelAfter;
  std::size_t handedOver, stored, failed;
  bool folderFailed, cancelled;
  const char* lastStatus;
};

TEST(ImportRun, EveryWayOutEndsTheImportAndDeletesTheHandoverFiles) {
  // A scripted -1 counts one mail as failed, and the run goes on. A scripted 0 refuses the folder,
  // stops after that mail and shows kFolderFailed. cancelAfter 1 stops after one hand-over. Every
  // case ends the import once, leaves no hand-over file and reports 100 percent last, and the
  // fifth constructor argument arrives as each call's direction.
  const RunCase cases[] = {
      {"all stored", {}, -1, 3, 3, 0, false, false, kStatusDone},
      {"second mail refused", {{2, -1}}, -1, 3, 2, 1, false, false, "Fehler des Clients"},
      {"folder refused at the second mail", {{2, 0}}, -1, 2, 1, 0, true, false, "Fehler des Clients"},
      {"cancelled after the first mail", {}, 1, 1, 1, 0, false, true, kStatusReading},
  };
  for (const auto& c : cases) {
    ql::testing::TempDir dir;
    std::string source = dir.write("Posteingang.mbx", kMbox);
    RecordingConnection connection;
    connection.script = c.script;
    RecordingHost host;
    host.cancelAfter = c.cancelAfter;
    ImportOutcome outcome = ImportRun(connection, host, dir.dir(), 7, 1).mailbox(source, SeparatorRule::Unix, true);
    EXPECT_EQ(connection.handedOver.size(), c.handedOver) << c.name;
    EXPECT_EQ(outcome.stored, c.stored) << c.name;
    EXPECT_EQ(outcome.failed, c.failed) << c.name;
    EXPECT_EQ(outcome.folderFailed, c.folderFailed) << c.name;
    EXPECT_EQ(outcome.cancelled, c.cancelled) << c.name;
    EXPECT_EQ(connection.destination, 7) << c.name;
    EXPECT_EQ(connection.ends, 1) << c.name;
    EXPECT_EQ(handoverFilesIn(dir), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(host.boxes, c.folderFailed ? std::vector<std::string>{kFolderFailed} : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(host.statuses.back(), c.lastStatus) << c.name;
    EXPECT_EQ(host.percents.back(), 100) << c.name;
    for (int d : connection.directions) EXPECT_EQ(d, 1) << c.name;
  }
}

TEST(ImportRun, MailboxMailsArriveWholeWithCrLf) {
  ql::testing::TempDir dir;
  dir.write("quilloimport1.txt", "alt");  // somebody else's: kept, the next number is taken
  RecordingConnection connection;
  RecordingHost host;
  ImportOutcome outcome = ImportRun(connection, host, dir.dir(), 1, 0).mailbox(dir.write("a.mbx", kMbox), SeparatorRule::Unix, true);
  EXPECT_TRUE(outcome.succeeded());
  EXPECT_EQ(connection.handedOver, (std::vector<std::string>{"Subject: 1\r\n\r\neins\r\n", "Subject: 2\r\n\r\nzwei\r\n",
                                                             "Subject: 3\r\n\r\ndrei\r\n"}));
  // Every mail goes through quilloimport2.txt, the first free number, and handoverFileName gives
  // that name again afterwards, so the run's file is gone.
  for (const auto& p : connection.paths) EXPECT_EQ(p, dir.file("quilloimport2.txt"));
  EXPECT_EQ(ql::testing::readFile(dir.file("quilloimport1.txt")), "alt");
  EXPECT_EQ(host.statuses.front(), kStatusBegin);
  EXPECT_EQ(handoverFileName(dir.dir()), dir.file("quilloimport2.txt"));
}

TEST(ImportRun, AnExceptionStillEndsTheImport) {
  ql::testing::TempDir dir;
  RecordingConnection connection;
  connection.script = {{2, kThrows}};
  RecordingHost host;
  ImportRun run(connection, host, dir.dir(), 1, 0);
  // The throw at the second call leaves mailbox, yet the import is still ended once and the
  // hand-over file removed.
  EXPECT_THROW(run.mailbox(dir.write("a.mbx", kMbox), SeparatorRule::Unix, true), std::runtime_error);
  EXPECT_EQ(connection.ends, 1);
  EXPECT_EQ(handoverFilesIn(dir), std::vector<std::string>{});
}

TEST(ImportRun, NoImportWithoutSourceOrFolder) {
  ql::testing::TempDir dir;
  RecordingConnection missing;
  RecordingHost host;
  // A missing mbox begins nothing and reports only the no-source status.
  ImportRun(missing, host, dir.dir(), 1, 0).mailbox(dir.file("fehlt.mbx"), SeparatorRule::Unix, true);
  EXPECT_EQ(missing.begins, 0);
  EXPECT_EQ(host.statuses, std::vector<std::string>{kStatusNoSource});

  RecordingConnection refusing;
  refusing.beginResult = 0;
  RecordingHost host2;
  ImportOutcome outcome = ImportRun(refusing, host2, dir.dir(), 1, 0).mailbox(dir.write("a.mbx", kMbox), SeparatorRule::Unix, true);
  EXPECT_FALSE(outcome.succeeded());
  EXPECT_EQ(refusing.handedOver.size(), 0u);
  EXPECT_EQ(refusing.ends, 0);  // nothing begun, nothing to end
  // The refusal is reported with the client's error text.
  EXPECT_EQ(host2.statuses.back(), "Fehler des Clients");
}

TEST(ImportRun, UnreadableFolderMessagesAreCountedNotHandedOver) {
  ql::testing::TempDir dir;
  testing::DbxWriter w(2);
  const std::vector<std::string> mails = {"Subject: 1\r\n\r\neins\r\n", "Subject: 2\r\n\r\n" + std::string(1500, 'z') + "\r\n",
                                          "Subject: 3\r\n\r\ndrei\r\n"};
  for (const auto& m : mails) w.add(m);
  std::string file = w.finish();
  // the second message's chain points beyond the file after its first block
  std::uint32_t block = w.chain(1)[0] + 12;
  for (int i = 0; i < 4; ++i) file[block + i] = '\x7F';
  RecordingConnection connection;
  RecordingHost host;
  ImportOutcome outcome = ImportRun(connection, host, dir.dir(), 3, 0).outlookExpress(dir.write("Posteingang.dbx", file));
  EXPECT_EQ(outcome.stored, 2u);
  EXPECT_EQ(outcome.failed, 1u);
  std::vector<std::string> got = connection.handedOver;
  std::sort(got.begin(), got.end());
  // Sorted, as the index walk does not give the order of add().
  EXPECT_EQ(got, (std::vector<std::string>{mails[0], mails[2]}));
  EXPECT_EQ(connection.ends, 1);
  EXPECT_EQ(handoverFilesIn(dir), std::vector<std::string>{});

  RecordingConnection noFolder;
  RecordingHost host2;
  // Unlike a missing mbox, a file that is no folder file still begins and ends the import, handing
  // nothing over and reporting the no-source status.
  ImportRun(noFolder, host2, dir.dir(), 3, 0).outlookExpress(dir.write("kaputt.dbx", std::string(255, 'x')));
  EXPECT_EQ(noFolder.ends, 1);
  EXPECT_EQ(noFolder.handedOver.size(), 0u);
  EXPECT_NE(std::find(host2.statuses.begin(), host2.statuses.end(), kStatusNoSource), host2.statuses.end());
}

// A Pegasus folder file: the header with the folder's name, then mails each ended by byte 26.
std::string pegasusFile(const std::string& body) {
  // The header is 128 bytes: the folder name padded with zero bytes.
  std::string header = "Eingang";
  header.resize(128, '\0');
  return header + body;
}

TEST(ImportRun, PegasusFoldersHandOverEveryMail) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> mails;
  } cases[] = {
      {"three mails, LF alone", pegasusFile("Subject: 1\n\neins\n\x1aSubject: 2\n\nzwei\n\x1aSubject: 3\n\ndrei\n\x1a"),
       {"Subject: 1\r\n\r\neins\r\n", "Subject: 2\r\n\r\nzwei\r\n", "Subject: 3\r\n\r\ndrei\r\n"}},
      {"text after the last separator", pegasusFile("Subject: 1\r\n\x1aSubject: 2\r\n"), {"Subject: 1\r\n", "Subject: 2\r\n"}},
      {"only the header", pegasusFile(""), {}},
      {"shorter than the header", "Eingang", {}},
  };
  // Text after the last byte 26 is a mail of its own, and CRLF is kept as it is. A file with no
  // mails, or shorter than the header, still succeeds with a begun and ended import.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::testing::TempDir dir;
    RecordingConnection connection;
    RecordingHost host;
    ImportOutcome outcome = ImportRun(connection, host, dir.dir(), 4, 0).pegasus(dir.write("FOL00001.PMM", c.file));
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.stored, c.mails.size());
    EXPECT_EQ(connection.handedOver, c.mails);
    EXPECT_EQ(connection.begins, 1);
    EXPECT_EQ(connection.ends, 1);
    EXPECT_EQ(connection.destination, 4);
    EXPECT_EQ(host.statuses.back(), kStatusDone);
    EXPECT_EQ(host.percents.back(), 100);
    EXPECT_EQ(handoverFilesIn(dir), std::vector<std::string>{});
  }

  ql::testing::TempDir dir;
  RecordingConnection missing;
  RecordingHost host;
  ImportRun(missing, host, dir.dir(), 1, 0).pegasus(dir.file("fehlt.pmm"));
  EXPECT_EQ(missing.begins, 0);
  EXPECT_EQ(host.statuses, std::vector<std::string>{kStatusNoSource});

  RecordingConnection refusing;
  // 0 at the second call refuses the folder: two mails are handed over, then the run stops and
  // still ends the import.
  refusing.script = {{2, 0}};
  RecordingHost host2;
  ImportOutcome outcome = ImportRun(refusing, host2, dir.dir(), 1, 0).pegasus(dir.write("a.pmm", cases[0].file));
  EXPECT_TRUE(outcome.folderFailed);
  EXPECT_EQ(refusing.handedOver.size(), 2u);
  EXPECT_EQ(refusing.ends, 1);
}

// Every mailbox node of an Eudora and an Opera tree written from their formats imports each
// of its mails whole, umlauts and lines of any length included.
TEST(ImportRun, EudoraAndOperaTreesImportEveryMailWhole) {
  // Separator lines end in CRLF here. The third body starts with From but holds no separator line,
  // and bytes above 0x7F must arrive unchanged.
  const std::string sep = "From anna@example.org Tue Dec  2 09:05:07 2003\r\n";
  std::string longText;
  for (int i = 0; i < 80; ++i) longText += "Zeile " + std::to_string(i) + " mit Gr\xfc\xdf" "en aus K\xf6ln\r\n";
  const std::vector<std::string> mails = {"Subject: eins\r\n\r\n\xc4rger\r\n", "Subject: zwei\r\n\r\n" + longText,
                                          "Subject: drei\r\n\r\nFrom the body\r\n"};
  std::string mbox;
  for (const auto& m : mails) mbox += sep + m;
  const std::string S(1, kPathSeparator);

  ql::testing::TempDir dir;
  // Eudora mailboxes are .mbx files in .fol directories, nested two deep; each Opera FOLDER.INI
  // lists its .mbs mailboxes and its subfolders, with Foldername naming one.
  std::filesystem::create_directories(dir.file("eudora/Work.fol/Deep.fol"));
  dir.write("eudora/In.mbx", mbox);
  dir.write("eudora/Work.fol/Deep.fol/Tief.mbx", mbox);
  std::filesystem::create_directories(dir.file("opera/acc/sub1"));
  dir.write("opera/acc/FOLDER.INI", "[MAILBOXES]\r\ninbox\r\n[SUB FOLDERS]\r\nsub1\r\n");
  dir.write("opera/acc/sub1/FOLDER.INI", "[Settings]\r\nFoldername=Archiv\r\n[MAILBOXES]\r\nm1\r\n");
  dir.write("opera/acc/inbox.mbs", mbox);
  dir.write("opera/acc/sub1/m1.mbs", mbox);

  struct Source {
    std::string folderDir;
    std::vector<SourceNode> tree;
  } sources[] = {{dir.file("eudora") + S, eudoraTree(dir.file("eudora"))},
                 {dir.file("opera") + S + "acc" + S, operaTree(dir.file("opera") + S, "acc")}};
  std::size_t boxes = 0;
  for (const Source& source : sources) {
    // Children are imported before their parent, and only mailbox nodes are imported; each must
    // succeed and hand over the three mails whole.
    auto walk = [&](auto& self, const std::vector<SourceNode>& nodes) -> void {
      for (const SourceNode& n : nodes) {
        self(self, n.children);
        const std::string path = source.folderDir + n.path;
        if (n.state != NodeState::EudoraMailbox && n.state != NodeState::OperaMailbox) continue;
        SCOPED_TRACE(path);
        ++boxes;
        RecordingConnection connection;
        RecordingHost host;
        ImportOutcome outcome = ImportRun(connection, host, dir.dir(), 1, 0).mailbox(path, SeparatorRule::Unix, true);
        EXPECT_TRUE(outcome.succeeded());
        EXPECT_EQ(connection.handedOver, mails);
      }
    };
    walk(walk, source.tree);
  }
  // Four mailboxes: In.mbx, Tief.mbx, inbox.mbs and m1.mbs.
  EXPECT_EQ(boxes, 4u);
}

// The first file's From - line is text of its mail, and the missing file counts as failed and is
// skipped. The third file, which has no final line end, gets CRLF added.
TEST(ImportRun, SingleFilesSkipTheMissingOne) {
  ql::testing::TempDir dir;
  std::vector<std::string> files = {dir.write("eins.eml", "Subject: 1\n\nFrom - Mon Jan 05 12:34:56 2004\n"), dir.file("fehlt.eml"),
                                    dir.write("drei.eml", "Subject: 3\r\n\r\ndrei")};
  RecordingConnection connection;
  RecordingHost host;
  ImportOutcome outcome = ImportRun(connection, host, dir.dir(), 1, 0).singleFiles(files);
  EXPECT_EQ(connection.handedOver,
            (std::vector<std::string>{"Subject: 1\r\n\r\nFrom - Mon Jan 05 12:34:56 2004\r\n", "Subject: 3\r\n\r\ndrei\r\n"}));
  EXPECT_EQ(outcome.failed, 1u);
  // the missing file's status comes between the two hand-overs' reading
  auto missing = std::find(host.statuses.begin(), host.statuses.end(), kStatusNoSource);
  ASSERT_NE(missing, host.statuses.end());
  EXPECT_NE(std::find(missing, host.statuses.end(), kStatusReading), host.statuses.end());
  EXPECT_EQ(connection.ends, 1);
}

}  // namespace
}  // namespace ql::importer
