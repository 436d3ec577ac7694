// The send run against scripted SMTP and POP3 servers: which mails share a session, the POP3
// login before sending, recipients in batches of "MaxRecipients", refused recipients and the
// dialogue about the others, failures and cancels; what the main program hears, what the
// servers hear and what the run leaves in the send folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/ansi.h"
#include "base/scrambler.h"
#include "frame/codes.h"
#include "frame/message_log.h"
#include "send/queue_files.h"
#include "send/send_run.h"
#include "send/tests/fake_send_host.h"
#include "transport/net_stat.h"
#include "transport/tests/temp_dir.h"

namespace ql::send {
namespace {

namespace fs = std::filesystem;
namespace answer = frame::answer;
using testing::FakeSendHost;
using transport::NetworkResult;
using transport::testing::expectDialoguesDone;
using transport::testing::firstLines;
using transport::testing::ServerScript;
using transport::testing::Step;
using transport::testing::TempDir;

const std::string kSmtpGreeting = "220 mail.test ESMTP\r\n";
const std::string kPopGreeting = "+OK ready\r\n";
// A multi-line EHLO reply: the "250-" lines continue it and the "250 " line ends it, so the client
// reads all three as one answer.
const std::string kEhloReply = "250-mail.test\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n";

// The queued mail text: the To line joins every recipient with ", ", and the Subject is folded
// onto a "\tweiter" line so headerOf can check that the run joins continuation lines. For example,
// {"a@x", "b@x"} gives "To: a@x, b@x".
std::string messageOf(const std::string& base, const std::vector<std::string>& to) {
  std::string list;
  // A separator goes only between entries: while list is still empty, the first address gets none.
  for (const auto& r : to) list += (list.empty() ? "" : ", ") + r;
  return "From: bob@example.test\r\nTo: " + list + "\r\nSubject: " + base + "\r\n\tweiter\r\n\r\nText " + base + "\r\n";
}
// The header file of a sent mail: continuation lines joined.
std::string headerOf(const std::string& base, const std::vector<std::string>& to) {
  const std::string m = messageOf(base, to);
  // find returns the start of the blank line's CRLF pair; the +2 keeps the CRLF that ends the last
  // header line and drops the blank line and body.
  std::string h = m.substr(0, m.find("\r\n\r\n") + 2);
  // The 9 characters are CR, LF, tab and "weiter"; replacing them with " weiter" joins the folded
  // Subject into one line.
  h.replace(h.find("\r\n\tweiter"), 9, " weiter");
  return h;
}

// One transmission: envelope, the message's lines and RSET. `refusedLast`: the last address is
// refused, and the transaction ends there.
std::vector<Step> transmission(const std::string& base, const std::vector<std::string>& to,
                               const std::vector<std::string>& batch, const char* refusal = nullptr) {
  // Each Step pairs the command the fake server expects with the reply it sends back; an empty
  // reply means the server stays silent.
  std::vector<Step> steps = {{"MAIL FROM:<bob@example.test>", "250 ok\r\n"}};
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // Only the last address of the batch gets the refusal; every earlier one is accepted.
    const bool refused = refusal && i + 1 == batch.size();
    steps.push_back({"RCPT TO:<" + batch[i] + ">", refused ? std::string(refusal) : "250 ok\r\n"});
  }
  // A refused transaction stops after its RCPT lines, with no DATA and no RSET; the cases add the
  // RSET and QUIT that follow it.
  if (refusal) return steps;
  steps.push_back({"DATA", "354 go ahead\r\n"});
  const std::string m = messageOf(base, to);
  // Splits the message at each CRLF into lines the server hears without answering. messageOf
  // always ends in CRLF, so at reaches m.size() exactly and find never returns npos inside the
  // loop.
  for (std::size_t at = 0; at < m.size();) {
    const auto end = m.find("\r\n", at);
    steps.push_back({m.substr(at, end - at), ""});
    at = end + 2;
  }
  // The lone "." ends the content and gets the only reply after DATA; RSET then clears the
  // transaction before the next batch or mail in the same session.
  steps.push_back({".", "250 queued\r\n"});
  steps.push_back({"RSET", "250 ok\r\n"});
  return steps;
}

// Flattens the parts in order into one dialogue; the vector is taken by value so callers can pass
// braced lists.
std::vector<Step> concat(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A user folder with accounts and a send queue, and a send run over it.
struct Scene {
  // Temporary user folder holding Accounts, send and the statistics file the run writes.
  TempDir dir;
  FakeSendHost host;
  SendSettings settings;
  // Filled by queue() so expectations can rebuild each mail's message and header from its base
  // name.
  std::map<std::string, std::vector<std::string>> recipients;  // of each queued mail

  // The folder settings end in a slash, as the file names are appended to them; the scrambler key
  // must match the one writeAccount scrambles with.
  Scene() {
    fs::create_directories(dir.file("Accounts"));
    fs::create_directories(dir.file("send"));
    settings.userDir = dir.dir();
    settings.sendDir = dir.file("send/");
    settings.accountsDir = dir.file("Accounts/");
    settings.scramblerKey = std::string(kDefaultScramblerKey);
    host.progressCode = frame::kSendProgress;
  }

  std::string accountDir(const std::string& name) const { return dir.file(name + "/"); }

  void writeAccount(const std::string& name, const std::string& lines) {
    const std::string text = "SMTPServer=mail.test\r\nEMail=bob@example.test\r\nAccountDir=" + accountDir(name) + "\r\n" + lines;
    dir.write("Accounts/" + name + ".pop", scramble(text, kDefaultScramblerKey));
  }

  void queue(const std::string& base, const std::string& account, const std::vector<std::string>& to) {
    // The .snd file starts with the X-QLSEND control line naming the account. The .rcp file holds
    // one fixed-size RecipientRecord per address, all in state kRecipientToSend.
    dir.write("send/" + base + ".snd", "X-QLSEND:Account=" + account + ";\r\n" + messageOf(base, to));
    std::string records;
    for (const auto& r : to) {
      const auto record = RecipientRecord::make(kRecipientToSend, r);
      records.append(record.bytes.data(), record.bytes.size());
    }
    dir.write("send/" + base + ".rcp", records);
    recipients[base] = to;
  }

  // The queued mails in the order the run takes them (the directory's own order).
  std::vector<QueueEntry> listed() const {
    std::vector<QueueEntry> entries;
    std::string error;
    // Listing through listQueuedMails itself gives the scripts the same order the run uses. On
    // failure the error is reported and the entries found so far are returned.
    EXPECT_TRUE(listQueuedMails(settings.sendDir, entries, error)) << error;
    return entries;
  }

  SendSummary run() { return runSend(settings, host); }

  std::vector<std::string> sendFolder() const {
    std::vector<std::string> names;
    // Sorted, so the comparison does not depend on the directory's order.
    for (const auto& e : fs::directory_iterator(settings.sendDir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> remainingRecipients(const std::string& base) const {
    std::vector<std::string> out;
    const std::string bytes = dir.read("send/" + base + ".prl");
    for (std::size_t at = 0; at + kRecipientRecordSize <= bytes.size(); at += kRecipientRecordSize) {
      RecipientRecord r;
      std::copy_n(bytes.data() + at, kRecipientRecordSize, r.bytes.data());
      out.push_back(std::to_string(r.state()) + " " + r.address());
    }
    return out;
  }
  int sentInStatistics() const {
    int sent = 0;
    // Adds the sent count of every record in NETSTAT.DAT, so mails counted under several records
    // are all included.
    for (const auto& r : transport::parseNetStat(dir.read("NETSTAT.DAT"))) sent += r.sent;
    return sent;
  }
  std::string mailSent(const std::string& account, const std::string& base) const {
    // The notice expected for a sent mail: the account, the send folder as sendDirWithoutSend
    // gives it, and the base name, joined by commas.
    return "-22007 " + account + "," + sendDirWithoutSend(settings.sendDir) + "," + base;
  }
};

// Two mails: they share an SMTP session exactly when their connection keys agree; a POP3 login
// before sending belongs to the session it unlocks.
TEST(SendRunSessions, TwoMailsShareASessionOnlyWhenTheirConnectionsAgree) {
  // How one account's lines show on the wire: where its session connects, the authentication after
  // EHLO, and any POP3 login before it.
  struct AccountSetup {
    std::string lines;
    std::string endpoint;          // SMTP "host:port"
    std::vector<Step> afterEhlo;   // authentication
    std::vector<Step> popLogin;    // POP3 login before sending, after the greeting; none: no login
  };
  // Only "Port" names a port, so every other SMTP endpoint expects port 0.
  const std::map<std::string, AccountSetup> accounts = {
      {"Work", {"", "mail.test:0", {}, {}}},
      {"Relay", {"SMTPServer=relay.test\r\n", "relay.test:0", {}, {}}},
      {"Port", {"SMTPPort=587\r\n", "mail.test:587", {}, {}}},
      {"Auth", {"SMTPAuth=1\r\nLogin=bob\r\nPassword=pw\r\n", "mail.test:0", {{"AUTH PLAIN AGJvYgBwdw==", "235 ok\r\n"}}, {}}},
      {"Pop",
       {"SmtpAfterPop=1\r\nPOPServer=pop.test\r\nLogin=bob\r\nPassword=pw\r\n", "mail.test:0", {},
        {{"USER bob", "+OK\r\n"}, {"PASS pw", "+OK\r\n"}, {"QUIT", "+OK\r\n"}}}},
      {"PopStat",
       {"SmtpAfterPop=2\r\nPOPServer=pop.test\r\nLogin=bob\r\nPassword=pw\r\n", "mail.test:0", {},
        {{"USER bob", "+OK\r\n"}, {"PASS pw", "+OK\r\n"}, {"STAT", "+OK 0 0\r\n"}, {"QUIT", "+OK\r\n"}}}},
  };
  struct Case {
    const char* name;
    std::string first, second;  // accounts of the two mails
    bool shared;
  };
  // shared says whether both mails must go through one connection.
  const Case cases[] = {
      {"same account", "Work", "Work", true},
      {"other server", "Work", "Relay", false},
      {"other port", "Work", "Port", false},
      {"authenticated and not", "Work", "Auth", false},
      {"authenticated, same account", "Auth", "Auth", true},
      {"POP3 login first, same account", "Pop", "Pop", true},
      {"POP3 login first with STAT, and not", "PopStat", "Work", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    // All six accounts are written each time, so a case can pair any two of them.
    for (const auto& [name, a] : accounts) s.writeAccount(name, a.lines);
    s.queue("m1", c.first, {"alice@example.test"});
    s.queue("m2", c.second, {"carol@example.org", "dave@example.org"});

    // Scripts, expectations and notifications follow the mails in the order the run lists them.
    std::vector<std::string> endpoints, popEndpoints, files;
    // The notice that opens every run comes before any session's notices.
    std::vector<std::string> notes = {"-22011 "};
    std::vector<std::vector<Step>> sessions;
    // The run's listing order decides which mail's session comes first, so scripts are built from
    // it rather than from the queue order.
    const auto order = s.listed();
    ASSERT_EQ(order.size(), 2u);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const QueueEntry& e = order[i];
      const AccountSetup& a = accounts.at(e.account);
      const auto& to = s.recipients.at(e.base);
      const std::string label = std::to_string(i + 1) + "/2";
      // A new session starts for the first mail, and for the second one unless the two share. The
      // previous session first gets its QUIT and its close notice.
      if (i == 0 || !c.shared) {
        if (i > 0) {
          sessions.back().push_back({"QUIT", "221 bye\r\n"});
          notes.push_back("-22001 0");
        }
        // The POP3 login comes before the SMTP connect it unlocks, with its own notice and its own
        // scripted server.
        if (!a.popLogin.empty()) {
          notes.push_back("-22010 " + e.account);
          popEndpoints.push_back("pop.test:0");
          s.host.popServers.scripts.push_back({kPopGreeting, a.popLogin});
        }
        notes.push_back("-22000 " + e.account);
        endpoints.push_back(a.endpoint);
        // Every session opens with EHLO; an authenticating account adds its AUTH step right after.
        sessions.push_back(concat({{{"EHLO [127.0.0.1]", kEhloReply}}, a.afterEhlo}));
      }
      // Without MaxRecipients, all recipients go in one batch.
      const auto t = transmission(e.base, to, to);
      sessions.back().insert(sessions.back().end(), t.begin(), t.end());
      notes.insert(notes.end(), {"-22004 " + label, "-22005 " + label});
      // Each further recipient adds a notice carrying its position; m2's second address gives
      // ",2".
      if (to.size() > 1) notes.push_back("-22005 " + label + ",2");
      notes.insert(notes.end(), {"-22006 " + label, s.mailSent(e.account, e.base)});
      // A sent mail leaves only its .hdr file; the .snd and .rcp files are gone.
      files.push_back(e.base + ".hdr");
    }
    // The last session is closed only after every mail has gone through.
    sessions.back().push_back({"QUIT", "221 bye\r\n"});
    notes.push_back("-22001 0");
    // One scripted server per session, consumed in connect order.
    for (auto& steps : sessions) s.host.smtpServers.scripts.push_back({kSmtpGreeting, steps});

    const SendSummary summary = s.run();
    EXPECT_EQ(s.host.smtpServers.endpoints, endpoints);
    // With a shared session there is exactly one connect; otherwise there are two.
    EXPECT_EQ(s.host.smtpServers.endpoints.size(), c.shared ? 1u : 2u);
    EXPECT_EQ(s.host.popServers.endpoints, popEndpoints);
    EXPECT_EQ(s.host.notesWithoutProgress(), notes);
    EXPECT_TRUE(s.host.messages.empty()) << ::testing::PrintToString(s.host.messages);
    expectDialoguesDone(s.host.smtpServers);
    expectDialoguesDone(s.host.popServers);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(s.sendFolder(), files);
    // Each header file must hold the joined header of exactly that mail's recipients.
    for (const auto& e : order) EXPECT_EQ(s.dir.read("send/" + e.base + ".hdr"), headerOf(e.base, s.recipients.at(e.base)));
    EXPECT_EQ(summary.sent, 2);
    EXPECT_FALSE(summary.stopped);
    // The summary names the account and folder of the last mail the run took.
    EXPECT_EQ(summary.lastAccount, order.back().account);
    EXPECT_EQ(summary.lastAccountDir, s.accountDir(order.back().account));
    EXPECT_EQ(s.sentInStatistics(), 2);
  }
}

// One mail with its recipients in batches, refused, or the run failing or cancelled around it.
TEST(SendRunMail, BatchesRefusalsFailuresAndCancels) {
  // Five addresses with MaxRecipients=2 split into batches of 2, 2 and 1: three transmissions in
  // one session.
  const std::vector<std::string> five = {"a@example.test", "b@example.test", "c@example.test", "d@example.test", "e@example.test"};
  const std::vector<std::string> two = {"alice@example.test", "blocked@example.test"};
  const std::vector<std::string> one = {"blocked@example.test"};
  // A permanent refusal reply for the last RCPT of a batch.
  const char* refused = "550 5.1.1 unknown user\r\n";
  // The host receives message texts in the ANSI code page, so the expected text is converted the
  // same way.
  const std::string addressFailed = ql::utf8ToAnsi("Fehler beim Übermitteln der Adresse blocked@example.test");
  const std::vector<Step> ehlo = {{"EHLO [127.0.0.1]", kEhloReply}};
  const Step quit = {"QUIT", "221 bye\r\n"};
  const Step rset = {"RSET", "250 ok\r\n"};
  struct Case {
    const char* name;
    std::string lines = {};  // account lines
    std::vector<std::string> to = {};
    std::vector<NetworkResult> network = {};
    std::vector<int> answers = {};
    int cancelOnCode = 0;
    std::vector<Step> smtp = {};   // the whole dialogue; none: no connect
    bool dialogueDone = true;      // else: the server never heard "." nor QUIT
    std::vector<std::string> notes = {};
    std::vector<std::string> messages = {};   // first lines
    std::vector<std::string> files = {};      // left in the send folder
    std::vector<std::string> remaining = {};  // the ".prl" file: state and address
    int sent = 0;                             // the run's summary
    bool stopped = false;
  };
  const Case cases[] = {
      {.name = "MaxRecipients 2, five recipients: three transmissions",
       .lines = "MaxRecipients=2\r\n",
       .to = five,
       .smtp = concat({ehlo, transmission("m", five, {five[0], five[1]}), transmission("m", five, {five[2], five[3]}),
                       transmission("m", five, {five[4]}), {quit}}),
       .notes = {"-22011 ", "-22000 Work", "-22004 1/1", "-22005 1/1", "-22005 1/1,2", "-22006 1/1", "-22004 1/1",
                 "-22005 1/1,3", "-22005 1/1,4", "-22006 1/1", "-22004 1/1", "-22005 1/1,5", "-22006 1/1", "MAILSENT",
                 "-22001 0"},
       .files = {"m.hdr"},
       .sent = 1,
       .stopped = false},
      {.name = "a refused recipient among two, Yes: the other is kept for later",
       .to = two,
       .smtp = concat({ehlo, transmission("m", two, two, refused), {rset, quit}}),
       .notes = {"-22011 ", "-22000 Work", "-22004 1/1", "-22005 1/1", "-22005 1/1,2", "-22001 0"},
       .messages = {addressFailed},
       .files = {"m.prl", "m.rcp", "m.snd"},
       .remaining = {"0 alice@example.test"},
       .sent = 0,
       .stopped = false},
      {.name = "a refused recipient among two, No: nothing kept",
       .to = two,
       .answers = {answer::kNo},
       .smtp = concat({ehlo, transmission("m", two, two, refused), {rset, quit}}),
       .notes = {"-22011 ", "-22000 Work", "-22004 1/1", "-22005 1/1", "-22005 1/1,2", "-22001 0"},
       .messages = {addressFailed},
       .files = {"m.rcp", "m.snd"},
       .sent = 0,
       .stopped = false},
      {.name = "the only recipient refused: said, the mail skipped",
       .to = one,
       .smtp = concat({ehlo, transmission("m", one, one, refused), {rset, quit}}),
       .notes = {"-22011 ", "-22000 Work", "-22004 1/1", "-22005 1/1", "-22001 0"},
       .messages = {addressFailed},
       .files = {"m.rcp", "m.snd"},
       .sent = 0,
       .stopped = false},
      {.name = "refused in the second batch, no one left: sent",
       .lines = "MaxRecipients=1\r\n",
       .to = two,
       // the transaction of the given-up batch is reset before the session goes on
       .smtp = concat({ehlo, transmission("m", two, {two[0]}), transmission("m", two, {two[1]}, refused), {rset, quit}}),
       .notes = {"-22011 ", "-22000 Work", "-22004 1/1", "-22005 1/1", "-22006 1/1", "-22004 1/1", "-22005 1/1,2",
                 "MAILSENT", "-22001 0"},
       .messages = {addressFailed, ql::utf8ToAnsi("Keine weiteren gültigen Adressen gefunden.")},
       .files = {"m.hdr"},
       .sent = 1,
       .stopped = false},
      {.name = "the server refuses the content: the session is closed",
       .to = one,
       .smtp = [&] {
         // Starts from a full transmission and turns it into one whose content the server refuses.
         auto steps = concat({ehlo, transmission("m", one, one)});
         // Drops the RSET: after a refused content the run closes the session instead of resetting
         // it.
         steps.pop_back();  // no RSET
         // The last step is now the "." line, and it gets the 554 refusal instead of "250 queued".
         steps.back().server = "554 5.7.1 rejected\r\n";
         steps.push_back(quit);
         return steps;
       }(),
       .notes = {"-22011 ", "-22000 Work", "-22004 1/1", "-22005 1/1", "-22006 1/1", "-22001 0"},
       .messages = {"Fehler beim Senden der Mail."},
       .files = {"m.rcp", "m.snd"},
       .sent = 0,
       .stopped = false},
      {.name = "the network fails, No (preselected): the run stops",
       .to = one,
       .network = {{frame::Status::Failed, "kein Modem"}},
       .notes = {"-22011 "},
       .messages = {"Fehler beim Starten der Internet-Verbindung. Dennoch senden?"},
       .files = {"m.rcp", "m.snd"},
       .sent = 0,
       .stopped = true},
      {.name = "cancelled while connecting: no QUIT, no word",
       .to = one,
       .cancelOnCode = frame::kSmtpConnecting,
       .smtp = ehlo,
       .notes = {"-22011 ", "-22000 Work"},
       .files = {"m.rcp", "m.snd"},
       .sent = 0,
       .stopped = true},
      {.name = "cancelled while the content goes out: no end of the mail, no QUIT",
       .to = one,
       .cancelOnCode = frame::kSendContent,
       .smtp = concat({ehlo, transmission("m", one, one), {quit}}),
       .dialogueDone = false,
       .notes = {"-22011 ", "-22000 Work", "-22004 1/1", "-22005 1/1", "-22006 1/1"},
       .files = {"m.rcp", "m.snd"},
       .sent = 0,
       .stopped = true},
  };
  // Each case gets a fresh Scene with a single account "Work" and a single mail "m".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.writeAccount("Work", c.lines);
    s.queue("m", "Work", c.to);
    // Queued results for the fake network start; an empty list leaves the host's default.
    s.host.net.results.assign(c.network.begin(), c.network.end());
    // Queued answers to the run's questions; an empty list leaves each question to the host's
    // default answer.
    s.host.answers.assign(c.answers.begin(), c.answers.end());
    s.host.cancelOnCode = c.cancelOnCode;
    // Cases that expect no connect get no scripted server.
    if (!c.smtp.empty()) s.host.smtpServers.scripts.push_back({kSmtpGreeting, c.smtp});

    const SendSummary summary = s.run();
    std::vector<std::string> notes = c.notes;
    // "MAILSENT" stands for the sent notice, whose text depends on the temporary folder and so
    // cannot be written into the table.
    std::replace(notes.begin(), notes.end(), std::string("MAILSENT"), s.mailSent("Work", "m"));
    EXPECT_EQ(s.host.notesWithoutProgress(), notes);
    EXPECT_EQ(firstLines(s.host.messages), c.messages) << ::testing::PrintToString(s.host.messages);
    // Exactly one connect whenever a dialogue is scripted, and none otherwise.
    EXPECT_EQ(s.host.smtpServers.endpoints.size(), c.smtp.empty() ? 0u : 1u);
    if (c.dialogueDone) {
      expectDialoguesDone(s.host.smtpServers);
    } else {
      // For the cancel during the content, only the commands the server heard are checked: neither
      // the closing "." nor QUIT may appear.
      const auto& heard = s.host.smtpServers.streams.at(0)->commands;
      EXPECT_EQ(std::count(heard.begin(), heard.end(), "."), 0);
      EXPECT_EQ(std::count(heard.begin(), heard.end(), "QUIT"), 0);
    }
    EXPECT_EQ(s.sendFolder(), c.files);
    EXPECT_EQ(s.remainingRecipients("m"), c.remaining);
    // The header file is checked only where a case expects one to be kept.
    if (std::count(c.files.begin(), c.files.end(), "m.hdr")) {
      EXPECT_EQ(s.dir.read("send/m.hdr"), headerOf("m", c.to));
    }
    EXPECT_EQ(summary.sent, c.sent);
    EXPECT_EQ(summary.stopped, c.stopped);
    EXPECT_EQ(summary.lastAccount, "Work");
    EXPECT_EQ(summary.lastAccountDir, s.accountDir("Work"));
    // The statistics file must count exactly the mails the summary reports as sent.
    EXPECT_EQ(s.sentInStatistics(), c.sent);
  }
}

}  // namespace
}  // namespace ql::send
