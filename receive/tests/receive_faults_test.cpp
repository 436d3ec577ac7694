// The receive run against POP3 servers that break down or lie, played from scripts: every run
// ends with -23011, one message names the mail that failed, deletions of stored mails are
// committed whenever the connection still works, and no mail is stored twice by the next run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "base/scrambler.h"
#include "frame/codes.h"
#include "maildriver/import_run.h"
#include "base/clock.h"
#include "base/random_source.h"
#include "base/tests/temp_dir.h"
#include "receive/receive_run.h"
#include "transport/tests/scripted_stream.h"

namespace ql::receive {
namespace {

using transport::testing::After;
using transport::testing::ScriptedStream;
using transport::testing::Step;

class FixedClock final : public Clock {
 public:
  LocalTime now() const override { return LocalTime{2024, 5, 6, 7, 8, 9}; }
};

class NoNetwork final : public transport::NetworkAccess {
 public:
  std::string activeDialupConnection() override { return {}; }
  transport::NetworkResult bringUpNetwork(const std::string&) override { return {}; }
};

// One scripted server per connection; every notification and message is kept as a line.
class ScriptedHost final : public ReceiveHost {
 public:
  explicit ScriptedHost(std::vector<Step> steps) : server_(std::make_unique<ScriptedStream>("+OK ready\r\n", std::move(steps))) {}

  void notify(int code, std::int64_t value) override {
    if (code != frame::kProgress) events.push_back("N " + std::to_string(code) + " " + std::to_string(value));
  }
  void notifyText(int code, const std::string& text) override { events.push_back("T " + std::to_string(code) + " " + text); }
  int message(const std::string& text, int) override {
    messages.push_back(text);
    return 1;  // OK
  }
  std::string askPassword(const std::string&) override { return {}; }
  bool letMessagesThrough() override { return false; }
  bool cancelled() const override { return false; }
  bool hasChecker() const override { return false; }
  void notifyChecker(int, std::int64_t) override {}
  void notifyCheckerText(int, const std::string&) override {}
  transport::NetworkAccess& network() override { return network_; }
  transport::ConnectResult connect(const transport::Endpoint&) override {
    if (throwOnConnect) throw std::runtime_error("kaputt");
    pop_ = std::make_unique<transport::PopClient>(*server_);
    transport::ConnectResult r;
    r.status = pop_->open() ? frame::Status::Done : frame::Status::Failed;
    return r;
  }
  transport::PopClient& pop() override { return *pop_; }
  std::string popErrorText() const override { return pop_->errorText(); }
  void closeConnection() override { pop_->disconnect(); }

  ScriptedStream& server() { return *server_; }
  std::vector<std::string> events, messages;
  bool throwOnConnect = false;

 private:
  std::unique_ptr<ScriptedStream> server_;
  std::unique_ptr<transport::PopClient> pop_;
  NoNetwork network_;
};

std::string mailText(int n) {
  return "Subject: Mail " + std::to_string(n) + "\r\n\r\nText " + std::to_string(n) + "\r\n";
}

std::vector<Step> loggedIn(const std::string& stat) {
  return {{"USER box", "+OK\r\n"}, {"PASS pw", "+OK\r\n"}, {"STAT", stat}};
}

// UIDL n, LIST n, RETR n and DELE n of a good mail, as a run with "DelAfterLoad" asks them.
void addGoodMail(std::vector<Step>& steps, int n) {
  const std::string number = std::to_string(n);
  steps.push_back({"UIDL " + number, "+OK " + number + " uid-" + number + "\r\n"});
  steps.push_back({"LIST " + number, "+OK " + number + " 40\r\n"});
  steps.push_back({"RETR " + number, "+OK\r\n" + mailText(n) + ".\r\n"});
  steps.push_back({"DELE " + number, "+OK\r\n"});
}

class ReceiveFaults : public ::testing::Test {
 protected:
  ql::testing::TempDir dir;
  FixedClock clock;
  SeededRandom random;

  void SetUp() override {
    std::filesystem::create_directories(dir.dir() + "Accounts");
    std::filesystem::create_directories(dir.dir() + "Work/in");  // the inbox on Windows
    const std::string account = "POPServer=127.0.0.1\r\nLogin=box\r\nPassword=pw\r\nDelAfterLoad=1\r\nAccountDir=" +
                                dir.dir() + "Work/\r\n";
    dir.write("Accounts/Work.pop", scramble(account, kDefaultScramblerKey));
  }

  // The stored mails are the ".new" files below "Work": the inbox is the account folder &
  // "\in\", natively a name prefix in "Work", on Windows its "in" folder.
  std::string journal() const { return dir.dir() + "Accounts/Work.dlj"; }

  RunSummary run(ScriptedHost& host) {
    ReceiveSettings s;
    s.check = "Work";
    s.userDir = s.tempDir = s.attachDir = dir.dir();
    s.accountsDir = dir.dir() + "Accounts/";
    s.scramblerKey = std::string(kDefaultScramblerKey);
    return runReceive(s, host, clock, random);
  }

  // Subjects of the stored mails, sorted; a mail stored twice shows twice.
  std::vector<std::string> storedSubjects() const {
    std::vector<std::string> subjects;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.dir() + "Work")) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name.size() < 4 || name.compare(name.size() - 4, 4, ".new") != 0) continue;
      const std::string content = ql::testing::readFile(e.path().string());
      const auto at = content.find("Subject: Mail ") + 9;
      subjects.push_back(at < 9 ? "?" : content.substr(at, content.find_first_of("\r\n", at) - at));
    }
    std::sort(subjects.begin(), subjects.end());
    return subjects;
  }

  static int count(const std::vector<std::string>& events, const std::string& prefix) {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
};

// A server that stalls on mail 5 of 12: one message naming mail 5, nothing more asked of the dead
// connection, the run ends. The mails stored before are deleted first by the next run (the
// server took the deletions back), never stored again; the journal goes once QUIT is confirmed.
TEST_F(ReceiveFaults, StallEndsTheAccountAndTheNextRunStoresNothingTwice) {
  std::vector<Step> first = loggedIn("+OK 12 480\r\n");
  for (int n = 1; n <= 4; ++n) addGoodMail(first, n);
  first.push_back({"UIDL 5", "+OK 5 uid-5\r\n"});
  first.push_back({"LIST 5", "+OK 5 40\r\n"});
  first.push_back({"RETR 5", "+OK\r\nSubject: Mail 5\r\n", After::Stall});
  ScriptedHost host(first);
  run(host);
  EXPECT_TRUE(host.server().allStepsDone());
  EXPECT_EQ(host.server().commands.back(), "RETR 5");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("Fehler beim Speichern der Mail Nummer 5.\r\nZeit\xFC" "berschreitung", 0), 0u) << host.messages[0];
  EXPECT_EQ(host.events.back(), "N " + std::to_string(frame::kRunEnded) + " -1");
  EXPECT_EQ(count(host.events, "N " + std::to_string(frame::kRunEnded)), 1);
  EXPECT_EQ(storedSubjects().size(), 4u);
  EXPECT_EQ(ql::testing::readFile(journal()), "\r\nuid-1\r\nuid-2\r\nuid-3\r\nuid-4");

  std::vector<Step> second = loggedIn("+OK 12 480\r\n");
  std::string listing = "+OK\r\n";
  for (int n = 1; n <= 12; ++n) listing += std::to_string(n) + " uid-" + std::to_string(n) + "\r\n";
  second.push_back({"UIDL", listing + ".\r\n"});
  for (int n = 1; n <= 4; ++n) second.push_back({"DELE " + std::to_string(n), "+OK\r\n"});
  for (int n = 5; n <= 12; ++n) addGoodMail(second, n);
  second.push_back({"QUIT", "+OK deleted\r\n"});
  ScriptedHost again(second);
  run(again);
  EXPECT_TRUE(again.server().allStepsDone());
  EXPECT_TRUE(again.messages.empty()) << again.messages[0];
  std::vector<std::string> all;
  for (int n = 1; n <= 12; ++n) all.push_back("Mail " + std::to_string(n));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(storedSubjects(), all);
  EXPECT_FALSE(std::filesystem::exists(journal()));
}

// A run killed between storing mail 1 and saving its journal entry left the pending entry. The
// next run deletes the mail instead of storing it again exactly when its part file was renamed
// into the mail, even when the user has moved that mail on since; a part file still standing
// is half a mail: it goes, and the mail is stored anew.
TEST_F(ReceiveFaults, PendingEntryOfAKilledRunIsSettledByThePartFile) {
  struct Case {
    const char* name;
    bool partFileLeft;    // the kill came before the rename
    bool mailFileMoved;   // the mail was renamed and then moved out of the inbox
    bool storedAgain;
  } cases[] = {
      {"killed after the rename", false, false, false},
      {"killed after the rename, mail moved on since", false, true, false},
      {"killed while writing", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.dir() + "Work/in");
    std::filesystem::create_directories(dir.dir() + "Work/in");
    std::remove(journal().c_str());
    const std::string mailFile = dir.dir() + "Work/in/In7.new";
    if (c.partFileLeft) dir.write("Work/in/~In7.new", "halb");
    else if (!c.mailFileMoved) dir.write("Work/in/In7.new", "Subject: Mail 1\r\n");
    dir.write("Accounts/Work.dlj.pending", "uid-1\r\n" + mailFile);

    std::vector<Step> steps = loggedIn("+OK 1 40\r\n");
    if (c.storedAgain) {
      addGoodMail(steps, 1);
    } else {
      steps.push_back({"UIDL", "+OK\r\n1 uid-1\r\n.\r\n"});
      steps.push_back({"DELE 1", "+OK\r\n"});
    }
    steps.push_back({"QUIT", "+OK deleted\r\n"});
    ScriptedHost host(steps);
    run(host);
    EXPECT_TRUE(host.server().allStepsDone());
    EXPECT_TRUE(host.messages.empty()) << host.messages[0];
    EXPECT_FALSE(std::filesystem::exists(dir.dir() + "Work/in/~In7.new"));
    EXPECT_FALSE(std::filesystem::exists(journal() + ".pending"));
    EXPECT_FALSE(std::filesystem::exists(journal()));
    const std::size_t stored = storedSubjects().size();
    EXPECT_EQ(stored, c.storedAgain || !c.mailFileMoved ? 1u : 0u);
  }
}

// Broken answers end only their mail: the next mails are loaded, and QUIT commits the deletions.
TEST_F(ReceiveFaults, BrokenAnswersEndOnlyTheirMail) {
  const std::string longStatus = "+OK " + std::string(6000, 'x') + "\r\n";
  std::vector<Step> steps = loggedIn("+OK 5 200\r\n");
  addGoodMail(steps, 1);
  steps.push_back({"UIDL 2", "+OK 2 uid-2\r\n"});
  steps.push_back({"LIST 2", "+OK 2 40\r\n"});
  steps.push_back({"RETR 2", longStatus + mailText(2) + ".\r\n"});  // over-long status line
  const std::pair<int, const char*> malformed[] = {{3, "-5"}, {4, "abc"}, {5, "12345678901234567890"}};
  for (const auto& [n, size] : malformed) {  // malformed sizes: loaded all the same
    const std::string number = std::to_string(n);
    steps.push_back({"UIDL " + number, "+OK " + number + " uid-" + number + "\r\n"});
    steps.push_back({"LIST " + number, "+OK " + number + " " + size + "\r\n"});
    steps.push_back({"RETR " + number, "+OK\r\n" + mailText(n) + ".\r\n"});
    steps.push_back({"DELE " + number, "+OK\r\n"});
  }
  steps.push_back({"QUIT", "+OK deleted\r\n"});
  ScriptedHost host(steps);
  run(host);
  EXPECT_TRUE(host.server().allStepsDone());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("Fehler beim Speichern der Mail Nummer 2.\r\nDer POP3-Server hat eine zu lange Zeile", 0), 0u)
      << host.messages[0];
  EXPECT_EQ(storedSubjects(), (std::vector<std::string>{"Mail 1", "Mail 3", "Mail 4", "Mail 5"}));
  EXPECT_FALSE(std::filesystem::exists(journal()));
  // The account is done and a mail was stored: -23009 names the account and its folder.
  EXPECT_EQ(count(host.events, "T " + std::to_string(frame::kAccountDone) + " Work," + dir.dir() + "Work/"), 1);
  EXPECT_EQ(host.events.back(), "N " + std::to_string(frame::kRunEnded) + " -1");
}

// A count no mailbox holds is not believed: one message, QUIT, the end of the run, at once.
TEST_F(ReceiveFaults, AbsurdCountEndsTheAccountWithAMessage) {
  for (const char* stat : {"+OK 2000000000 0\r\n", "+OK 10000000 99999999\r\n", "+OK 2147483647 1\r\n"}) {
    SCOPED_TRACE(stat);
    std::vector<Step> steps = loggedIn(stat);
    steps.push_back({"QUIT", "+OK\r\n"});
    ScriptedHost host(steps);
    run(host);
    EXPECT_TRUE(host.server().allStepsDone());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind("Interner Fehler: Mail-Array konnte nicht initialisiert werden.", 0), 0u) << host.messages[0];
    EXPECT_EQ(host.events.back(), "N " + std::to_string(frame::kRunEnded) + " -1");
  }
}

// Whatever throws inside the run, the main program hears that it has ended.
TEST_F(ReceiveFaults, AnExceptionStillEndsTheRun) {
  ScriptedHost host({});
  host.throwOnConnect = true;
  RunSummary summary = run(host);
  EXPECT_TRUE(summary.stopped);
  EXPECT_EQ(count(host.events, "N " + std::to_string(frame::kRunEnded) + " 0"), 1);
  EXPECT_EQ(host.events.back(), "N " + std::to_string(frame::kRunEnded) + " 0");
}

}  // namespace
}  // namespace ql::receive
