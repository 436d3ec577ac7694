// The mailbox manager's POP3 session against the loopback Dovecot of tests/servers/mailservers.sh:
// what it lists, which commands it needs for that, and what stays on the server after loading,
// deleting, undoing and a connection that ends without QUIT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/files.h"
#include "base/tests/temp_dir.h"
#include "receive/mailbox/mailbox_rules.h"
#include "receive/mailbox/mailbox_session.h"
#include "transport/tests/posix_socket_stream.h"

namespace ql::receive::mailbox {
namespace {

namespace fs = std::filesystem;
using frame::Status;

// An unset variable gives an empty string, which SetUp reads as the servers not running.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The socket stream, with the commands the client sent written down.
class CountingStream final : public transport::testing::PosixSocketStream {
 public:
  std::vector<std::string> commands;
  // Trailing CR and LF are stripped so that commands compare as plain text. Lines starting with
  // PASS are not recorded, so the password never appears in the list and the expected command
  // lists leave it out.
  transport::StreamResult write(std::string_view data, const transport::CancelFlag& cancel) override {
    std::string line(data);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("PASS", 0) != 0) commands.push_back(line);
    return PosixSocketStream::write(data, cancel);
  }
};

// One logged-in connection to a test mailbox.
struct Connection {
  // stream is declared before pop because pop is built with a reference to it, and members are
  // constructed in declaration order.
  CountingStream stream;
  transport::PopClient pop{stream};

  // connectLoopback returns an empty string on success. The port comes from QL_POP3_PORT, and each
  // test box uses the password "boxpw".
  bool open(const std::string& box) {
    return stream.connectLoopback(std::atoi(env("QL_POP3_PORT").c_str())).empty() && pop.open() &&
           pop.login(false, box, "boxpw");
  }
  std::vector<std::string> commandsSince(std::size_t from) const {
    // from must not exceed the number of recorded commands; the cast to long is for the iterator
    // arithmetic.
    return {stream.commands.begin() + static_cast<long>(from), stream.commands.end()};
  }
};

// The tests compare both the size and the exact content of this mail against what comes back from
// the server.
const std::string kDateless = "From: Ohne Datum <o@example.test>\r\nSubject: kein Datum\r\n\r\nText\r\n";

class MailboxSessionTest : public ::testing::Test {
 protected:
  std::string box;

  void SetUp() override {
    if (env("QL_POP3_PORT").empty() || env("QL_MAIL_DIR").empty())
      GTEST_SKIP() << "the mail servers are not running (tests/servers/mailservers.sh, servers.env)";
    static const std::map<std::string, std::string> boxes = {
        {"ListsEachMailWithFewestCommands", "box30"},
        {"DeletesOnlyStoredMailsAndOnlyQuitCommits", "box31"},
        {"UndoTakesBackEveryDeletion", "box32"},
        {"FirstLinesAndHeaderAreAskedOnce", "box33"},
        {"CancelDuringListingKeepsTheConnectionUsable", "box34"},
    };
    // Each test has its own mailbox, looked up by test name. map::at throws for a name without an
    // entry, so a new test needs a row in boxes.
    box = boxes.at(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Emptying new and cur first keeps mails left over from earlier runs out of the numbering.
    for (const char* sub : {"new", "cur"})
      for (const auto& e : fs::directory_iterator(fs::path(env("QL_MAIL_DIR")) / box / sub)) fs::remove(e.path());
  }

  // Mails arrive one after the other, so that the server numbers them in this order; a file's
  // name is its unique id.
  void seed(const std::vector<std::pair<std::string, std::string>>& mails) {
    for (const auto& [uid, content] : mails) {
      // After each file is written, the test logs in and asks for the count before writing the
      // next file. This spaces out the arrivals that the comment above relies on for the
      // numbering.
      std::ofstream(fs::path(env("QL_MAIL_DIR")) / box / "new" / uid, std::ios::binary) << content;
      Connection c;
      ASSERT_TRUE(c.open(box)) << c.pop.errorText();
      long n = 0;
      ASSERT_TRUE(c.pop.messageCount(n));
      c.pop.disconnect();
    }
  }

  void seedSamples() {
    std::vector<std::pair<std::string, std::string>> mails;
    for (const char* name : {"01-gruesse", "02-anhang", "03-html"}) {
      // The unique ids are the file names, so the sample mails get numbers 1 to 3 and kDateless
      // comes fourth.
      auto r = readWholeFile(std::string(QL_SOURCE_DIR) + "/tests/servers/sample-mail/" + name + ".eml");
      ASSERT_TRUE(r.ok) << name;
      mails.emplace_back(name, r.bytes);
    }
    mails.emplace_back("04-dateless", kDateless);
    seed(mails);
  }

  long onServer() {
    // EXPECT rather than ASSERT is used here because gtest's ASSERT macros return void and cannot
    // be used in a function that returns a count. On failure the function returns -1.
    Connection c;
    EXPECT_TRUE(c.open(box)) << c.pop.errorText();
    long n = -1;
    EXPECT_TRUE(c.pop.messageCount(n));
    c.pop.disconnect();
    return n;
  }
};

TEST_F(MailboxSessionTest, ListsEachMailWithFewestCommands) {
  seedSamples();
  Connection c;
  ASSERT_TRUE(c.open(box));
  std::vector<std::string> statuses;
  SessionHooks hooks;
  hooks.status = [&](const std::string& s) { statuses.push_back(s); };
  MailboxSession session(c.pop, hooks);
  transport::SeenMailRegister seen;
  // Registering 02-anhang as seen is what makes its row come out with read set to true.
  seen.add("02-anhang");
  const std::size_t before = c.stream.commands.size();
  ASSERT_EQ(session.list(seen), Status::Done);
  // STAT, LIST and UIDL are sent once each, then one "TOP n 0" per mail, which asks for the header
  // only.
  EXPECT_EQ(c.commandsSince(before),
            (std::vector<std::string>{"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "TOP 3 0", "TOP 4 0"}));
  // The backslash between the mail number and the mail count is literal.
  EXPECT_EQ(statuses.front(), "Lese Infos zu Mail 1\\4");
  EXPECT_EQ(statuses.back(), "Lese Infos zu Mail 4\\4");

  const auto& e = session.entries();
  ASSERT_EQ(e.size(), 4u);
  struct Row {
    const char* uid;
    const char* from;
    const char* subject;
    const char* date;
    bool read;
  };
  const Row rows[] = {
      {"01-gruesse", "J\xfcrgen M\xfcller <juergen@example.test>", "Gr\xfc\xdf" "e aus K\xf6ln", "11.12.2026 09:15:00", false},
      {"02-anhang", "Anna Schmidt <anna@example.test>", "Rechnung mit Anhang", "11.12.2026 10:30:00", true},
      {"03-html", "Newsletter <news@example.test>", "Neuigkeiten im Dezember", "12.12.2026 08:00:00", false},
      {"04-dateless", "Ohne Datum <o@example.test>", "kein Datum", "", false},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(e[i].number, static_cast<long>(i + 1));
    EXPECT_EQ(e[i].uid, rows[i].uid);
    EXPECT_EQ(e[i].from, rows[i].from);
    EXPECT_EQ(e[i].subject, rows[i].subject);
    auto d = parseMailDate(e[i].date);
    EXPECT_EQ(d ? logTimeText(*d) : "", rows[i].date);
    EXPECT_EQ(e[i].read, rows[i].read);
    EXPECT_GT(e[i].size, 0);
    EXPECT_TRUE(e[i].headerLoaded);
  }
  EXPECT_EQ(e[3].size, static_cast<std::int64_t>(kDateless.size()));
  // The header asked for later comes from the cache.
  std::string error;
  const std::size_t after = c.stream.commands.size();
  // The header was already fetched by TOP during listing, so loadHeader sends nothing.
  ASSERT_EQ(session.loadHeader(0, error), Status::Done);
  EXPECT_EQ(c.stream.commands.size(), after);
}

TEST_F(MailboxSessionTest, DeletesOnlyStoredMailsAndOnlyQuitCommits) {
  seedSamples();
  testing::TempDir dir;
  {
    Connection c;
    ASSERT_TRUE(c.open(box));
    MailboxSession session(c.pop, {});
    ASSERT_EQ(session.list({}), Status::Done);
    std::string error;
    bool deleteFailed = false;
    std::vector<std::string> stored;
    // The outer lambda builds a store callback that returns ok, captured by value. stored is
    // captured by reference and is filled only when ok is true.
    auto store = [&](bool ok) {
      return [&, ok](const std::string& file) {
        if (ok) stored.push_back(readWholeFile(file).bytes);
        return ok;
      };
    };
    // Not stored: the mail stays on the server.
    EXPECT_EQ(session.loadAndStore(0, dir.file("a.tmp"), true, store(false), error, deleteFailed), Status::Skipped);
    EXPECT_FALSE(session.entries()[0].deleted);
    // When storing fails, RETR 1 is the last command sent and no DELE follows.
    EXPECT_EQ(c.stream.commands.back(), "RETR 1");
    // Stored, then deleted.
    ASSERT_EQ(session.loadAndStore(3, dir.file("d.tmp"), true, store(true), error, deleteFailed), Status::Done);
    EXPECT_FALSE(deleteFailed);
    EXPECT_EQ(c.stream.commands.back(), "DELE 4");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], kDateless);
    EXPECT_EQ(session.entries()[3].state(), MailState::ReadDeleted);
    EXPECT_EQ(session.entries()[3].flags, kFlagStored | kFlagDeleted);
    ASSERT_EQ(session.remove(1, error), Status::Done);
    EXPECT_EQ(session.deletedCount(), 2);
    // The connection ends without QUIT, as when the program is killed: nothing is lost.
    c.stream.close();
  }
  EXPECT_EQ(onServer(), 4);
  {
    Connection c;
    ASSERT_TRUE(c.open(box));
    MailboxSession session(c.pop, {});
    ASSERT_EQ(session.list({}), Status::Done);
    std::string error;
    ASSERT_EQ(session.remove(2, error), Status::Done);
    // Here disconnect ends with a confirmed QUIT, so the one deletion marked in this session takes
    // effect and three mails remain.
    c.pop.disconnect();
    EXPECT_TRUE(c.pop.quitConfirmed());
  }
  EXPECT_EQ(onServer(), 3);
}

TEST_F(MailboxSessionTest, UndoTakesBackEveryDeletion) {
  seed({{"u1", kDateless}, {"u2", kDateless}, {"u3", kDateless}});
  Connection c;
  ASSERT_TRUE(c.open(box));
  MailboxSession session(c.pop, {});
  transport::SeenMailRegister seen;
  // With u2 seen, entry 1 is read, which gives ReadDeleted and Read for it below where entry 0
  // gets the unread states.
  seen.add("u2");
  ASSERT_EQ(session.list(seen), Status::Done);
  std::string error;
  ASSERT_EQ(session.remove(0, error), Status::Done);
  ASSERT_EQ(session.remove(1, error), Status::Done);
  EXPECT_EQ(session.entries()[0].state(), MailState::UnreadDeleted);
  EXPECT_EQ(session.entries()[1].state(), MailState::ReadDeleted);
  ASSERT_EQ(session.undoDeletions(error), Status::Done);
  EXPECT_EQ(session.entries()[0].state(), MailState::Unread);
  EXPECT_EQ(session.entries()[1].state(), MailState::Read);
  EXPECT_EQ(session.entries()[1].flags & kFlagDeleted, 0);
  EXPECT_EQ(session.deletedCount(), 0);
  // A mail already deleted on the server is refused: the session keeps its state.
  ASSERT_EQ(session.remove(2, error), Status::Done);
  // The server refuses a second DELE for a mail already marked, and the session keeps its count at
  // 1.
  EXPECT_EQ(session.remove(2, error), Status::Failed);
  EXPECT_EQ(session.deletedCount(), 1);
  ASSERT_EQ(session.undoDeletions(error), Status::Done);
  c.pop.disconnect();
  // The last deletion was undone before disconnecting, so QUIT commits nothing and all three mails
  // remain.
  EXPECT_EQ(onServer(), 3);
}

TEST_F(MailboxSessionTest, FirstLinesAndHeaderAreAskedOnce) {
  std::string body;
  // The 40 body lines end in bare LF; firstLines returns them joined with CRLF. The first 17
  // characters are "Zeile 1", CRLF, "Zeile 2" and the next CR.
  for (int i = 1; i <= 40; ++i) body += "Zeile " + std::to_string(i) + "\n";
  seed({{"t1", "Subject: lang\nFrom: x@example.test\n\n" + body}, {"t2", "Subject: leer\r\n\r\n"}});
  Connection c;
  ASSERT_TRUE(c.open(box));
  MailboxSession session(c.pop, {});
  ASSERT_EQ(session.list({}), Status::Done);
  std::string error;
  const std::size_t before = c.stream.commands.size();
  ASSERT_EQ(session.firstLines(0, 20, error), Status::Done);
  const auto& m = session.entries()[0];
  EXPECT_EQ(m.firstLines.substr(0, 17), "Zeile 1\r\nZeile 2\r");
  EXPECT_EQ(m.firstLines.substr(m.firstLines.size() - 8), "Zeile 20");
  ASSERT_EQ(session.firstLines(0, 10, error), Status::Done);  // fewer: from the cache
  ASSERT_EQ(session.firstLines(0, 30, error), Status::Done);
  EXPECT_EQ(m.firstLines.substr(m.firstLines.size() - 8), "Zeile 30");
  ASSERT_EQ(session.firstLines(1, 10, error), Status::Done);
  EXPECT_EQ(session.entries()[1].firstLines, "");
  // A request for fewer lines than are cached sends nothing, and a request for more sends a new
  // TOP. The empty body of t2 still costs one TOP.
  EXPECT_EQ(c.commandsSince(before), (std::vector<std::string>{"TOP 1 20", "TOP 1 30", "TOP 2 10"}));
  // A mail that is gone is a failure with the server's text.
  ASSERT_EQ(session.remove(1, error), Status::Done);
  // Setting cachedLines to 0 forces a new TOP for a mail the server has marked deleted, so the
  // failure path and its error text are exercised.
  session.entries()[1].cachedLines = 0;
  EXPECT_EQ(session.firstLines(1, 10, error), Status::Failed);
  EXPECT_FALSE(error.empty());
}

TEST_F(MailboxSessionTest, CancelDuringListingKeepsTheConnectionUsable) {
  seed({{"c1", kDateless}, {"c2", kDateless}, {"c3", kDateless}});
  Connection c;
  ASSERT_TRUE(c.open(box));
  int shown = 0;
  bool cancelled = false;
  SessionHooks hooks;
  // The second status message sets cancelled, and the stop hook returns it, so listing stops
  // partway.
  hooks.status = [&](const std::string&) { cancelled = ++shown >= 2; };
  hooks.stop = [&] { return cancelled; };
  MailboxSession session(c.pop, hooks);
  EXPECT_EQ(session.list({}), Status::Cancelled);
  // The three entries still exist after cancelling, but only the mails reached before the stop
  // have their headers.
  ASSERT_EQ(session.entries().size(), 3u);
  EXPECT_TRUE(session.entries()[0].headerLoaded);
  EXPECT_FALSE(session.entries()[2].headerLoaded);
  EXPECT_EQ(session.entries()[2].uid, "c3");  // what was known before stays
  cancelled = false;
  // Once the flag is cleared, keepAlive and a full download of mail 3 must succeed. This shows the
  // cancelled listing left the connection in step with the server.
  EXPECT_EQ(session.keepAlive(), Status::Done);
  testing::TempDir dir;
  std::string error;
  EXPECT_EQ(session.loadToFile(2, dir.file("m"), error), Status::Done);
  EXPECT_EQ(readWholeFile(dir.file("m")).bytes, kDateless);
}

}  // namespace
}  // namespace ql::receive::mailbox
