// qlchk32's receive run as the main program starts it, against the loopback Dovecot of
// tests/servers/mailservers.sh: what the main program hears, what lands in the inbox and what
// stays on the server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>

#include "base/ansi.h"
#include "base/scrambler.h"
#include "frame/codes.h"
#include "frame/copydata.h"
#include "frame/link_win.h"
#include "maildriver/mailfile/mail_file.h"
#include "tests/e2e/e2e_support_win.h"
#include "tests/standins/standin_main_win.h"
#include "transport/net_stat.h"
#include "transport/pop_connection_win.h"

namespace {

namespace fs = std::filesystem;
using ql::standin::Record;

constexpr const char* kChkPrefix = "QLCHK32\\QUILLO;";

using ql::e2e::env;

fs::path mailboxDir(const std::string& box) { return ql::e2e::serverMailbox(box); }

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A code sequence without the progress reports, whose number depends on the chunk timing.
std::vector<std::string> withoutProgress(const std::vector<Record>& records) {
  std::vector<std::string> out;
  for (auto r : records) {
    if (r.code == ql::frame::kProgress) continue;
    r.moduleProps.clear();
    out.push_back(r.line());
  }
  return out;
}

const std::string kPlainMail =
    "From: Anna <anna@example.test>\r\nSubject: Hallo\r\nMessage-ID: <1@example.test>\r\n\r\nErste Mail.\r\n";
// Bare LF line ends and a line that mixes both.
const std::string kLfMail = "From: bert@example.test\nSubject: =?ISO-8859-1?Q?Gr=FC=DFe?=\n\nZeile eins\nZeile zwei\r\nDrei\n";
const std::string kAttachmentMail =
    "From: carla@example.test\r\nSubject: Anhang\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
    "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nSiehe Anhang.\r\n"
    "--b1\r\nContent-Type: application/octet-stream; name=\"daten.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "AAECAwQFBgcICQ==\r\n--b1--\r\n";

class ReceiveRun : public ::testing::Test {
 protected:
  ql::standin::StandinMain main;
  ql::e2e::TempDir dir;
  std::string box;  // the test's own mailbox on the server

  void SetUp() override {
    if (env("QL_POP3_PORT").empty()) GTEST_SKIP() << "the mail servers are not running (scripts/test starts them)";
    // Each test its own mailbox, so that tests may run side by side.
    static const std::map<std::string, std::string> boxes = {
        {"WorksThroughTheGoodAccountAndDeletesWhatItStored", "box01"},
        {"OnlyUnreadLoadsEachMailOnce", "box02"},
        {"OnlyUnreadTwoStopsAtTheFirstReadMail", "box03"},
        {"FullInboxStopsBeforeLoading", "box04"},
        {"CancelDuringTheTransferLeavesNoPartialMail", "box05"},
        {"KillingTheRunAnywhereLosesNoMail", "box06"},
        {"KillingAPipelinedRunThatKeepsTheMailsLosesNone", "box18"},
        {"CountingRunAsksAsTheCheckerSays", "box07"},
        {"NearlyFullInboxTakesOnlyWhatFits", "box08"},
        {"MailOfTheSizeLimitIsAskedAbout", "box09"},
        {"UnattendedRunWithoutPasswordSkipsTheAccount", "box10"},
        {"MisbehavingServers", "box11"},
        {"CancelWhileConnectingOrStartingTheNetwork", "box12"},
        {"PasswordIsAskedInEveryRunAndNeverStored", "box13"},
        {"ReceiveRunTellsARunningCheckerWhatIsLeft", "box14"},
        {"UserFolderWithUmlauts", "box15"},
        {"RestartedMainProgramIsReleased", "box16"},
        {"BrokenServersLeaveNoDuplicates", "box17"},
    };
    box = boxes.at(::testing::UnitTest::GetInstance()->current_test_info()->name());
    for (const char* sub : {"new", "cur"})
      for (const auto& name : filesIn(mailboxDir(box) / sub)) fs::remove(mailboxDir(box) / sub / name);
    fs::create_directories(dir.path() + "Accounts");
    fs::create_directories(dir.path() + "Attach");
    fs::create_directories(inbox());
  }

  std::string inbox() const { return dir.path() + "Work\\in\\"; }
  int killRepeatedly(const std::string& accountLines, bool deletes);

  void writeAccount(const std::string& name, const std::string& extraLines) {
    const std::string text = "POPServer=127.0.0.1\r\nPOPPort=" + env("QL_POP3_PORT") + "\r\nLogin=" + box +
                             "\r\nPassword=boxpw\r\nAccountDir=" + dir.path() + "Work\\\r\n" + extraLines;
    ql::e2e::writeFile(dir.path() + "Accounts\\" + name + ".pop", ql::scramble(text, ql::kDefaultScramblerKey));
  }

  // Mails arrive one after the other, so that the server numbers them in this order; each
  // file's name is its unique id on the server.
  void seed(const std::vector<std::pair<std::string, std::string>>& mails) {
    for (const auto& [uid, content] : mails) {
      ql::e2e::writeFile((mailboxDir(box) / "new" / uid).string(), content);
      long count = 0;
      ql::transport::PopConnection pop(10);
      ASSERT_TRUE(pop.connect("127.0.0.1", std::atoi(env("QL_POP3_PORT").c_str()), 0)) << pop.errorText();
      ASSERT_TRUE(pop.client().login(false, box, "boxpw")) << pop.errorText();
      ASSERT_TRUE(pop.client().messageCount(count));
      pop.disconnect();
    }
  }

  std::vector<std::string> onServer() const {
    auto names = filesIn(mailboxDir(box) / "cur");
    for (const auto& n : filesIn(mailboxDir(box) / "new")) names.push_back(n);
    for (auto& n : names) n = n.substr(0, n.find(':'));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string params(const std::string& check, const std::string& extra = {}) const {
    return "Check=" + check + ";ProgDir=" + dir.path() + ";UserDir=" + dir.path() + ";TempDir=" + dir.path() +
           ";ActHwnd=" + std::to_string(reinterpret_cast<std::uintptr_t>(main.hwnd())) + ";LogFile=" + log() + ";" + extra;
  }
  std::string log() const { return dir.path() + "check.log"; }

  int receive(const std::string& check, const std::string& extra = {}) {
    return main.waitFor(main.startModule(ql::e2e::binDir() + "qlchk32.exe", kChkPrefix, params(check, extra), dir.path()), 60000);
  }

  std::vector<std::string> stored() const {
    std::vector<std::string> out;
    for (const auto& n : filesIn(inbox())) out.push_back(n);
    return out;
  }
};

TEST_F(ReceiveRun, WorksThroughTheGoodAccountAndDeletesWhatItStored) {
  seed({{"m1", kPlainMail}, {"m2", kLfMail}, {"m3", kAttachmentMail}});
  writeAccount("Work", "DelAfterLoad=1\r\n");
  ASSERT_EQ(receive("Fehlt,Work"), 0);

  // The unreadable account is reported and skipped; the good one is worked through.
  const std::string logText = ql::e2e::readFile(log());
  EXPECT_NE(logText.find("Fehler beim Einlesen der Daten f\xFCr Account 'Fehlt'."), std::string::npos) << logText;

  const auto files = stored();
  ASSERT_EQ(files.size(), 3u);
  const std::string accountDir = dir.path() + "Work\\";
  std::vector<std::string> expected = {
      "main Quillo_Check -23000 N 0",
      "main Quillo_Check -23001 T 5 Work",
  };
  for (int i = 1; i <= 3; ++i) {
    const std::string label = std::to_string(i) + "\\3";
    for (int twice = 0; twice < 2; ++twice) expected.push_back("main Quillo_Check -23003 T " + std::to_string(label.size() + 1) + " " + label);
    expected.push_back("main Quillo_Check -23008 T " + std::to_string(label.size() + 1) + " " + label);
    if (i < 3) expected.push_back("STORED");
  }
  // -23009 tells the main program which folder got the last mail, for which no -23005 comes.
  const std::string accountDone = "Work," + accountDir;
  expected.insert(expected.end(), {"main Quillo_Check -23009 T " + std::to_string(ql::frame::copyDataBytes(accountDone).size()) +
                                       " " + accountDone,
                                   "main Quillo_Check -23010 N 0", "main Quillo_Check -23011 N -1",
                                   "broadcast Quillo_Api -19004 N 0"});
  auto got = withoutProgress(main.records());
  // The stored notices name the new files: check their shape, then compare the rest exactly.
  const std::string storedPrefix = "Work," + accountDir + ",In";
  for (auto& line : got) {
    auto at = line.find(" T ");
    if (line.rfind("main Quillo_Check -23005", 0) != 0 || at == std::string::npos) continue;
    const std::string text = line.substr(line.find(' ', at + 3) + 1);
    if (text.rfind(storedPrefix, 0) == 0 && text.size() > 4 && text.substr(text.size() - 4) == ".new") line = "STORED";
  }
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(main.recordsOf(ql::frame::kProgress).empty());

  // Stored mail files hold clean CR LF line ends; the attachment is saved.
  for (const auto& f : files) {
    const std::string content = ql::e2e::readFile(inbox() + f);
    EXPECT_EQ(content.find("\r\r"), std::string::npos) << f;
    for (std::size_t at = content.find('\n'); at != std::string::npos; at = content.find('\n', at + 1))
      ASSERT_TRUE(at > 0 && content[at - 1] == '\r') << f << " has a bare LF at " << at;
  }
  EXPECT_EQ(ql::e2e::readFile(dir.path() + "Attach\\daten.bin"), std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10));
  auto stats = ql::transport::parseNetStat(ql::e2e::readFile(dir.path() + "NETSTAT.DAT"));
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].name, "Work    ");
  EXPECT_EQ(stats[0].received, 3);
  EXPECT_TRUE(onServer().empty());
  for (const auto& f : filesIn(dir.path())) EXPECT_EQ(f.find("~.tmp"), std::string::npos) << "temporary file left: " << f;
}

TEST_F(ReceiveRun, OnlyUnreadLoadsEachMailOnce) {
  seed({{"a1", kPlainMail}, {"a2", kAttachmentMail}});
  writeAccount("Work", "OnlyUnread=1\r\n");
  ASSERT_EQ(receive("Work"), 0);
  EXPECT_EQ(stored().size(), 2u);
  seed({{"a3", kLfMail}});
  ASSERT_EQ(receive("Work"), 0);
  EXPECT_EQ(stored().size(), 3u);  // only the new one
  EXPECT_EQ(onServer(), (std::vector<std::string>{"a1", "a2", "a3"}));
  EXPECT_EQ(ql::e2e::readFile(dir.path() + "Accounts\\Work.uid"), "\r\na1\r\na2\r\na3");
}

TEST_F(ReceiveRun, OnlyUnreadTwoStopsAtTheFirstReadMail) {
  seed({{"u1", kPlainMail}, {"u2", kPlainMail}, {"u3", kPlainMail}, {"u4", kPlainMail}, {"u5", kLfMail}});
  writeAccount("Work", "OnlyUnread=2\r\n");
  ql::e2e::writeFile(dir.path() + "Accounts\\Work.uid", "\r\nu4");
  ASSERT_EQ(receive("Work"), 0);
  const auto files = stored();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(ql::e2e::readFile(inbox() + files[0]).find("Zeile eins"), std::string::npos);
}

TEST_F(ReceiveRun, FullInboxStopsBeforeLoading) {
  seed({{"f1", kPlainMail}});
  writeAccount("Work", "");
  for (int i = 0; i < 1000; ++i) ql::e2e::writeFile(inbox() + "Old" + std::to_string(i) + ".mai", "x");
  ASSERT_EQ(receive("Work"), 0);
  EXPECT_EQ(stored().size(), 1000u);
  EXPECT_NE(ql::e2e::readFile(log()).find("Im Eingang befinden sich zuviele Mails. Archivieren"), std::string::npos);
  EXPECT_EQ(main.recordsOf(ql::frame::kRunEnded).back().number, 0);
  EXPECT_EQ(onServer(), std::vector<std::string>{"f1"});
}

TEST_F(ReceiveRun, CancelDuringTheTransferLeavesNoPartialMail) {
  std::string big = "From: x@example.test\r\nSubject: gross\r\n\r\n";
  while (big.size() < 8 * 1024 * 1024) big += std::string(76, 'x') + "\r\n";
  seed({{"c1", big}, {"c2", kPlainMail}});
  writeAccount("Work", "DelAfterLoad=1\r\nPopBufferLen=512\r\n");
  main.cancelOnCode = ql::frame::kProgress;  // as soon as a transfer runs
  ASSERT_EQ(receive("Work"), 0);
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(main.recordsOf(ql::frame::kRunEnded).back().number, 0);
  EXPECT_EQ(ql::e2e::readFile(log()), "");  // a cancel shows nothing
  EXPECT_EQ(onServer(), (std::vector<std::string>{"c1", "c2"}));
  for (const auto& f : filesIn(dir.path())) EXPECT_EQ(f.find("~.tmp"), std::string::npos) << "temporary file left: " << f;
}

// Numbers of the test mails in the stored files; a stored mail must be whole (its end line is there).
std::multiset<int> storedNumbers(const std::string& inbox, int& partial) {
  std::multiset<int> numbers;
  for (const auto& name : filesIn(inbox)) {
    if (name.rfind("In", 0) != 0) continue;  // not a mail file (a write cut short keeps its "~" name)
    const std::string content = ql::e2e::readFile(inbox + name);
    const auto at = content.find("Mail-Nummer ");
    if (at == std::string::npos) {
      ++partial;
      continue;
    }
    const int n = std::atoi(content.c_str() + at + 12);
    if (content.find("Ende " + std::to_string(n) + "\r\n") == std::string::npos) ++partial;
    numbers.insert(n);
  }
  return numbers;
}

// Starts qlchk32 on 200 mails 20 times and kills it at a random moment each time, then lets it
// finish. No mail may be lost or stored half; returns how many were stored twice.
int ReceiveRun::killRepeatedly(const std::string& accountLines, bool deletes) {
  constexpr int kMails = 200;
  for (int i = 1; i <= kMails; ++i) {
    std::string mail = "From: k@example.test\r\nSubject: Nummer " + std::to_string(i) + "\r\n\r\nMail-Nummer " +
                       std::to_string(i) + "\r\n";
    for (int line = 0; line < (i % 7) * 40; ++line) mail += std::string(70, 'a' + i % 26) + "\r\n";
    mail += "Ende " + std::to_string(i) + "\r\n";
    char name[16];
    std::snprintf(name, sizeof name, "k%03d", i);
    ql::e2e::writeFile((mailboxDir(box) / "new" / name).string(), mail);
  }
  writeAccount("Work", accountLines);
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));

  // After each run the user archives the mails of the inbox, so that the duplicates never fill it
  // up; a mail still being written under its "~" name is no mail to the user and stays.
  std::multiset<int> stored;
  int archived = 0;
  auto check = [&](const std::string& when) {
    int partial = 0;
    for (int n : storedNumbers(inbox(), partial)) stored.insert(n);
    EXPECT_EQ(partial, 0) << when;
    for (const auto& f : filesIn(inbox()))
      if (f.rfind("In", 0) == 0) fs::rename(inbox() + f, dir.path() + "archived" + std::to_string(++archived));
    std::set<int> onServerNow;
    for (const auto& n : onServer()) onServerNow.insert(std::atoi(n.c_str() + 1));
    for (int i = 1; i <= kMails; ++i)
      if (!stored.count(i) && !onServerNow.count(i)) ADD_FAILURE() << "mail " << i << " lost " << when;
  };
  for (int round = 0; round < 20; ++round) {
    const DWORD lifeMs = 100 + random() % 1500;
    HANDLE process = main.startModule(ql::e2e::binDir() + "qlchk32.exe", kChkPrefix, params("Work"), dir.path());
    EXPECT_TRUE(process);
    if (!process) return -1;
    main.waitFor(process, lifeMs);  // kills it when it is still running then
    check("after a kill at " + std::to_string(lifeMs) + " ms");
  }
  EXPECT_EQ(receive("Work"), 0);
  check("after the last run");
  EXPECT_EQ(onServer().size(), deletes ? 0u : static_cast<std::size_t>(kMails));
  EXPECT_EQ(std::set<int>(stored.begin(), stored.end()).size(), static_cast<std::size_t>(kMails));
  const int duplicates = static_cast<int>(stored.size()) - kMails;
  std::cout << "duplicates after 20 kills: " << duplicates << "\n";
  RecordProperty("duplicates", duplicates);
  return duplicates;
}

TEST_F(ReceiveRun, KillingTheRunAnywhereLosesNoMail) {
  // A killed run's deletions were never committed (no QUIT): its journal makes the next run
  // delete those mails instead of storing them again.
  EXPECT_EQ(killRepeatedly("DelAfterLoad=1\r\nOnlyUnread=1\r\n", true), 0) << "mails stored twice";
}

// Mails that stay on the server are asked for eight at a time (Dovecot allows pipelining), so a
// kill finds several on their way. Each is registered once stored: a kill can fall only between
// a mail's storing and its register line, which stores that one mail again.
TEST_F(ReceiveRun, KillingAPipelinedRunThatKeepsTheMailsLosesNone) {
  const int duplicates = killRepeatedly("OnlyUnread=1\r\n", false);
  EXPECT_GE(duplicates, 0);
  EXPECT_LE(duplicates, 20) << "more than one mail stored twice for a kill";
}

// The tray checker's counting run; the stand-in's window plays the checker too.
TEST_F(ReceiveRun, CountingRunAsksAsTheCheckerSays) {
  seed({{"z1", kPlainMail}, {"z2", kLfMail}});
  writeAccount("Work", "");
  const std::string checker = std::to_string(reinterpret_cast<std::uintptr_t>(main.hwnd()));
  struct Case {
    int askMode;
    const char* report;   // -23050: account, mails on the server, new mails (negative: loaded)
    std::size_t storedAfter;
    const char* logged;   // the question and its automatic answer in the unattended run
  } cases[] = {
      {0, "Work,2,2", 0, nullptr},
      {1, "Work,2,-2", 2, "2 neue Mails auf Account 'Work'. Sollen die Mails abgeholt werden? - JA"},
      {2, "Work,2,-2", 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.askMode);
    const std::size_t before = main.records().size();
    ASSERT_EQ(receive("Work", "MsgCount=" + checker + "," + std::to_string(c.askMode) + ";"), 0);
    std::vector<std::string> reports, ends;
    for (std::size_t i = before; i < main.records().size(); ++i) {
      const Record& r = main.records()[i];
      if (r.code == ql::frame::kCountReport) reports.push_back(r.text);
      if (r.code == ql::frame::kRunEnded) ends.push_back(std::to_string(r.number));
    }
    EXPECT_EQ(reports, std::vector<std::string>{c.report});
    EXPECT_EQ(ends, (std::vector<std::string>{"-3", "0"}));  // to the main program, then to the checker
    EXPECT_EQ(stored().size(), c.storedAfter);
    const std::string logText = ql::e2e::readFile(log());
    if (c.logged) {
      EXPECT_NE(logText.find(c.logged), std::string::npos) << logText;
    }
  }
  EXPECT_EQ(onServer(), (std::vector<std::string>{"z1", "z2"}));
}

TEST_F(ReceiveRun, NearlyFullInboxTakesOnlyWhatFits) {
  std::vector<std::pair<std::string, std::string>> mails;
  for (int i = 1; i <= 15; ++i) mails.push_back({"n" + std::to_string(100 + i), "Subject: " + std::to_string(i) + "\r\n\r\nMail " + std::to_string(i) + "\r\n"});
  seed(mails);
  writeAccount("Work", "");
  for (int i = 0; i < 990; ++i) ql::e2e::writeFile(inbox() + "Old" + std::to_string(i) + ".mai", "x");
  ASSERT_EQ(receive("Work"), 0);  // unattended: the question is answered OK
  EXPECT_NE(ql::e2e::readFile(log()).find("Von den 15 eigentlich zu ladenden Mails werden nur die ersten 10 Mails geladen. - OK"),
            std::string::npos);
  std::set<std::string> subjects;
  for (const auto& f : stored())
    if (f.rfind("In", 0) == 0) {
      const std::string content = ql::e2e::readFile(inbox() + f);
      const auto at = content.find("Subject: ");
      subjects.insert(content.substr(at + 9, content.find('\r', at) - at - 9));
    }
  EXPECT_EQ(subjects, (std::set<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
}

TEST_F(ReceiveRun, MailOfTheSizeLimitIsAskedAbout) {
  auto mailOf = [](std::size_t bytes, const std::string& subject) {
    std::string m = "From: gross@example.test\r\nSubject: " + subject + "\r\n\r\n";
    while (m.size() + 72 <= bytes) m += std::string(70, 'x') + "\r\n";
    m += std::string(bytes - m.size() - 2, 'y') + "\r\n";
    return m;
  };
  seed({{"s1", mailOf(2047, "klein")}, {"s2", mailOf(2048, "genau")}});
  writeAccount("Work", "MaxLoadSizeKB=2\r\n");
  ASSERT_EQ(receive("Work"), 0);  // unattended: the preselected No
  const std::string logText = ql::e2e::readFile(log());
  EXPECT_NE(logText.find("Mail 2 hat eine Gr\xF6\xDF" "e von 2 KB. Von: gross@example.test Subject: genau  Soll diese Mail dennoch geladen werden? - NEIN"),
            std::string::npos) << logText;
  EXPECT_EQ(logText.find("Mail 1 hat"), std::string::npos);
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_NE(ql::e2e::readFile(inbox() + stored()[0]).find("Subject: klein"), std::string::npos);
}

TEST_F(ReceiveRun, UnattendedRunWithoutPasswordSkipsTheAccount) {
  seed({{"p1", kPlainMail}});
  const std::string text = "POPServer=127.0.0.1\r\nPOPPort=" + env("QL_POP3_PORT") + "\r\nLogin=" + box +
                           "\r\nAccountDir=" + dir.path() + "Work\\\r\n";
  ql::e2e::writeFile(dir.path() + "Accounts\\Work.pop", ql::scramble(text, ql::kDefaultScramblerKey));
  ASSERT_EQ(receive("Work"), 0);
  EXPECT_EQ(ql::e2e::readFile(log()), "");  // no prompt and no message: nobody is there to answer
  EXPECT_TRUE(main.recordsOf(ql::frame::kConnecting).empty());
  EXPECT_EQ(main.recordsOf(ql::frame::kRunEnded).back().number, 0);
  EXPECT_TRUE(stored().empty());
}

// Servers that misbehave as real ones sometimes do (tests/servers/misbehaving_pop3.py; the user
// name picks the misbehaviour).
TEST_F(ReceiveRun, MisbehavingServers) {
  struct Case {
    const char* user;
    const char* extra;     // account lines
    std::size_t stored;
    const char* logged;    // expected in the log, or nothing logged at all
  } cases[] = {
      {"nouidl", "OnlyUnread=1\r\n", 0, nullptr},  // no UIDL: the "Status: RO" header says read
      {"barelf", "", 1, nullptr},
      {"dropretr", "", 0, "Fehler beim Speichern der Mail Nummer 1."},
      {"stall", "PopTimeout=2\r\n", 0, "Fehler beim Speichern der Mail Nummer 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    for (const auto& f : stored()) fs::remove(inbox() + f);
    fs::remove(log());
    const std::string text = "POPServer=127.0.0.1\r\nPOPPort=" + env("QL_MISBEHAVING_PORT") + "\r\nLogin=" + c.user +
                             "\r\nPassword=x\r\nAccountDir=" + dir.path() + "Work\\\r\n" + c.extra;
    ql::e2e::writeFile(dir.path() + "Accounts\\Work.pop", ql::scramble(text, ql::kDefaultScramblerKey));
    const std::size_t before = main.records().size();
    ASSERT_EQ(receive("Work"), 0);
    EXPECT_EQ(stored().size(), c.stored);
    const std::string logText = ql::e2e::readFile(log());
    if (c.logged) {
      EXPECT_NE(logText.find(c.logged), std::string::npos) << logText;
    } else {
      EXPECT_EQ(logText, "");
    }
    for (const auto& f : stored()) {
      const std::string content = ql::e2e::readFile(inbox() + f);
      EXPECT_NE(content.find("Zeile eins\r\n.Punktzeile\r\nZeile drei\r\n"), std::string::npos) << content;
    }
    EXPECT_EQ(main.records().back().code, ql::frame::kReceiveEnded);
    EXPECT_GT(main.records().size(), before);
    for (const auto& f : filesIn(dir.path())) EXPECT_EQ(f.find("~.tmp"), std::string::npos) << "temporary file left: " << f;
  }
}

TEST_F(ReceiveRun, CancelWhileConnectingOrStartingTheNetwork) {
  // A server that takes the connection and never greets: the TLS server waits for a handshake.
  std::string text = "POPServer=127.0.0.1\r\nPOPPort=" + env("QL_ROGUE_TLS_PORT") +
                     "\r\nLogin=x\r\nPassword=x\r\nPopTimeout=60\r\nAccountDir=" + dir.path() + "Work\\\r\n";
  ql::e2e::writeFile(dir.path() + "Accounts\\Work.pop", ql::scramble(text, ql::kDefaultScramblerKey));
  main.cancelOnCode = ql::frame::kConnecting;
  const DWORD start = GetTickCount();
  ASSERT_EQ(receive("Work"), 0);
  EXPECT_LT(GetTickCount() - start, 20000u) << "the cancel must not wait for the time-out";
  EXPECT_EQ(main.recordsOf(ql::frame::kRunEnded).back().number, 0);
  EXPECT_TRUE(main.recordsOf(ql::frame::kDisconnecting).empty());
  EXPECT_EQ(ql::e2e::readFile(log()), "");

  // The dial-up module's stand-in waits for the cancel the run passes on.
  fs::copy_file(ql::e2e::binDir() + "qlinet32_standin.exe", dir.path() + "QLINET32.EXE");
  ql::e2e::writeFile(dir.path() + "qlinet32_standin.txt", "wait\n");
  seed({{"w1", kPlainMail}});
  writeAccount("Work", "SocketStartCheck=1:Netz:0:0:0\r\n");
  main.cancelOnCode = ql::frame::kNetworkStarting;
  ASSERT_EQ(receive("Work"), 0);
  EXPECT_EQ(main.recordsOf(ql::frame::kRunEnded).back().number, 0);
  EXPECT_EQ(main.recordsOf(ql::frame::kConnecting).size(), 1u) << "only the first run connected";
  EXPECT_EQ(ql::e2e::readFile(log()), "");
  EXPECT_TRUE(stored().empty());
  std::string calls;
  for (int i = 0; i < 50 && calls.find("CANCEL") == std::string::npos; ++i, Sleep(100))
    calls = ql::e2e::readFile(dir.path() + "qlinet32_calls.txt");
  EXPECT_NE(calls.find("CANCEL"), std::string::npos) << calls;
}

TEST_F(ReceiveRun, PasswordIsAskedInEveryRunAndNeverStored) {
  seed({{"q1", kPlainMail}});
  const std::string text = "POPServer=127.0.0.1\r\nPOPPort=" + env("QL_POP3_PORT") + "\r\nLogin=" + box +
                           "\r\nAccountDir=" + dir.path() + "Work\\\r\nOnlyUnread=1\r\n";
  const std::string accountFile = dir.path() + "Accounts\\Work.pop";
  ql::e2e::writeFile(accountFile, ql::scramble(text, ql::kDefaultScramblerKey));
  const std::string scrambled = ql::e2e::readFile(accountFile);

  struct Answer {
    const char* password;  // nullptr: Cancel
    std::size_t storedAfter;
  } answers[] = {{"boxpw", 1}, {nullptr, 1}};
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.password ? a.password : "Abbrechen");
    // An attended run: no log file.
    const std::string attended = "Check=Work;ProgDir=" + dir.path() + ";UserDir=" + dir.path() + ";TempDir=" +
                                 dir.path() + ";ActHwnd=" + std::to_string(reinterpret_cast<std::uintptr_t>(main.hwnd())) + ";";
    HANDLE process = main.startModule(ql::e2e::binDir() + "qlchk32.exe", kChkPrefix, attended, dir.path());
    ASSERT_TRUE(process);
    // Waiting for the prompt lets the module's notifications through.
    const auto label = ql::e2e::answerPasswordPrompt(GetProcessId(process), a.password);
    if (!label) {
      TerminateProcess(process, 1);
      FAIL() << "no password prompt";
    }
    EXPECT_EQ(main.waitFor(process, 60000), 0);
    EXPECT_EQ(*label, ql::utf8ToAnsi("Geben Sie das zum Einloggen in Account 'Work' nötige POP-Paßwort ein."));
    EXPECT_EQ(stored().size(), a.storedAfter);
    EXPECT_EQ(ql::e2e::readFile(accountFile), scrambled);  // the password is never written back
  }
  // The cancelled prompt skipped the account without a message: nothing worked through.
  EXPECT_EQ(main.recordsOf(ql::frame::kRunEnded).back().number, 0);
}

// A receive run started by the main program tells a running tray checker how many mails are left
// on the server and that none is new; the stand-in's window carries the checker's property.
TEST_F(ReceiveRun, ReceiveRunTellsARunningCheckerWhatIsLeft) {
  seed({{"t1", kPlainMail}, {"t2", kLfMail}, {"t3", kAttachmentMail}});
  writeAccount("Work", "");
  ql::frame::setProperty(main.hwnd(), ql::frame::prop::kPingla);
  const int rc = receive("Work");
  ql::frame::removeProperty(main.hwnd(), ql::frame::prop::kPingla);
  ASSERT_EQ(rc, 0);
  std::vector<std::string> reports;
  for (const auto& r : main.recordsOf(ql::frame::kCountReport)) reports.push_back(r.text);
  EXPECT_EQ(reports, std::vector<std::string>{"Work,3,0"});
  EXPECT_EQ(stored().size(), 3u);

  seed({{"t4", kPlainMail}});
  writeAccount("Work", "DelAfterLoad=1\r\n");
  ql::frame::setProperty(main.hwnd(), ql::frame::prop::kPingla);
  ASSERT_EQ(receive("Work"), 0);
  ql::frame::removeProperty(main.hwnd(), ql::frame::prop::kPingla);
  EXPECT_EQ(main.recordsOf(ql::frame::kCountReport).back().text, "Work,0,0");  // all four deleted
}

// German users have umlauts in their folders' names; the client hands them over in code page 1252.
TEST_F(ReceiveRun, UserFolderWithUmlauts) {
  seed({{"u1", kPlainMail}, {"u2", kAttachmentMail}});
  const std::string user = dir.path() + "J\xFCrgen M\xFCller\\";
  for (const char* sub : {"", "Accounts", "Attach", "Post", "Post\\in"}) CreateDirectoryA((user + sub).c_str(), nullptr);
  const std::string text = "POPServer=127.0.0.1\r\nPOPPort=" + env("QL_POP3_PORT") + "\r\nLogin=" + box +
                           "\r\nPassword=boxpw\r\nAccountDir=" + user + "Post\\\r\nOnlyUnread=1\r\n";
  ql::e2e::writeFile(user + "Accounts\\Work.pop", ql::scramble(text, ql::kDefaultScramblerKey));
  const std::string params = "Check=Work;ProgDir=" + dir.path() + ";UserDir=" + user + ";TempDir=" + user +
                             ";ActHwnd=" + std::to_string(reinterpret_cast<std::uintptr_t>(main.hwnd())) +
                             ";LogFile=" + log() + ";";
  ASSERT_EQ(main.waitFor(main.startModule(ql::e2e::binDir() + "qlchk32.exe", kChkPrefix, params, dir.path()), 60000), 0);
  EXPECT_EQ(ql::e2e::readFile(log()), "");
  WIN32_FIND_DATAA found;
  int files = 0;
  HANDLE h = FindFirstFileA((user + "Post\\in\\In*").c_str(), &found);
  for (BOOL more = h != INVALID_HANDLE_VALUE; more; more = FindNextFileA(h, &found)) ++files;
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  EXPECT_EQ(files, 2);
  EXPECT_EQ(ql::e2e::readFile(user + "Attach\\daten.bin").size(), 10u);
  EXPECT_EQ(ql::e2e::readFile(user + "Accounts\\Work.uid"), "\r\nu1\r\nu2");
  EXPECT_EQ(main.recordsOf(ql::frame::kRunEnded).back().number, -1);
}

// A main program restarted during the run has a new window and announces nothing: the module
// looks for the main window again before -23009 and -23011, so the new one is released. A start
// that fails with no "ActHwnd=" finds the main window the same way.
TEST_F(ReceiveRun, RestartedMainProgramIsReleased) {
  seed({{"r1", kPlainMail}, {"r2", kLfMail}});
  writeAccount("Work", "DelAfterLoad=1\r\n");
  main.restartMainOnCode = ql::frame::kMailLoading;
  ASSERT_EQ(receive("Work"), 0);
  const auto done = main.recordsOf(ql::frame::kAccountDone);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].window, "main2");
  EXPECT_EQ(done[0].text, "Work," + dir.path() + "Work\\");
  const auto ended = main.recordsOf(ql::frame::kRunEnded);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].window, "main2");
  EXPECT_EQ(ended[0].number, -1);
  EXPECT_EQ(stored().size(), 2u);

  const std::size_t before = main.recordsOf(ql::frame::kRunEnded).size();
  const std::string noProgDir = "Check=Work;UserDir=" + dir.path() + ";TempDir=" + dir.path() + ";ActHwnd=0;LogFile=" + log() + ";";
  EXPECT_EQ(main.waitFor(main.startModule(ql::e2e::binDir() + "qlchk32.exe", kChkPrefix, noProgDir, dir.path()), 60000), 1);
  const auto afterFailure = main.recordsOf(ql::frame::kRunEnded);
  ASSERT_EQ(afterFailure.size(), before + 1);
  EXPECT_EQ(afterFailure.back().window, "main2");
  EXPECT_EQ(afterFailure.back().number, 0);
}

// Servers of tests/servers/misbehaving_pop3.py that keep a mailbox of twelve mails across
// connections and misbehave in the first one: each broken run ends with -23011 and -19004 and at
// most one message, and the next run stores the rest without storing anything twice.
TEST_F(ReceiveRun, BrokenServersLeaveNoDuplicates) {
  struct Case {
    const char* mode;
    const char* extra;        // account lines
    std::size_t storedFirst;  // by the broken run
    const char* logged;       // its one message, or none
  } cases[] = {
      {"stall12", "PopTimeout=2\r\n", 4, "Fehler beim Speichern der Mail Nummer 5."},
      {"drop12", "", 4, "Fehler beim Speichern der Mail Nummer 5."},
      {"bigline", "", 12, nullptr},
      {"badsize", "", 12, nullptr},
      {"hugestat", "", 0, "Interner Fehler: Mail-Array konnte nicht initialisiert werden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    for (const auto& f : stored()) fs::remove(inbox() + f);
    fs::remove(log());
    fs::remove(dir.path() + "Accounts\\Work.uid");
    const std::string user = std::string(c.mode) + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    const std::string text = "POPServer=127.0.0.1\r\nPOPPort=" + env("QL_MISBEHAVING_PORT") + "\r\nLogin=" + user +
                             "\r\nPassword=x\r\nDelAfterLoad=1\r\nAccountDir=" + dir.path() + "Work\\\r\n" + c.extra;
    ql::e2e::writeFile(dir.path() + "Accounts\\Work.pop", ql::scramble(text, ql::kDefaultScramblerKey));

    const std::size_t ends = main.recordsOf(ql::frame::kRunEnded).size();
    ASSERT_EQ(receive("Work"), 0);
    EXPECT_EQ(main.recordsOf(ql::frame::kRunEnded).size(), ends + 1);
    EXPECT_EQ(main.records().back().code, ql::frame::kReceiveEnded);
    int partial = 0;
    std::multiset<int> numbers = storedNumbers(inbox(), partial);
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(numbers.size(), c.storedFirst);
    const std::string logText = ql::e2e::readFile(log());
    if (c.logged) {
      EXPECT_NE(logText.find(c.logged), std::string::npos) << logText;
      EXPECT_EQ(logText.find("Fehler", logText.find("Fehler") + 1), std::string::npos) << "one message only: " << logText;
    } else {
      EXPECT_EQ(logText, "");
    }
    for (const auto& f : filesIn(dir.path())) EXPECT_EQ(f.find("~.tmp"), std::string::npos) << "temporary file left: " << f;
    if (std::string(c.mode) == "bigline") {
      bool whole = false;  // the 10 MB line is mail content, stored whole
      for (const auto& f : stored()) whole = whole || ql::e2e::readFile(inbox() + f).find(std::string(10 << 20, 'L')) != std::string::npos;
      EXPECT_TRUE(whole);
    }

    // The next run, against a server that behaves: the rest, nothing twice.
    for (const auto& f : stored()) fs::rename(inbox() + f, dir.path() + "kept-" + f);
    ASSERT_EQ(receive("Work"), 0);
    for (int n : storedNumbers(inbox(), partial)) numbers.insert(n);
    EXPECT_EQ(partial, 0);
    std::multiset<int> all;
    for (int n = 1; n <= 12; ++n) all.insert(n);
    EXPECT_EQ(numbers, all);
    EXPECT_FALSE(fs::exists(dir.path() + "Accounts\\Work.dlj"));
    for (const auto& f : filesIn(dir.path()))
      if (f.rfind("kept-", 0) == 0) fs::remove(dir.path() + f);
  }
}

}  // namespace
