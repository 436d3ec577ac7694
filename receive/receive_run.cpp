#include "receive/receive_run.h"

#include <algorithm>
#include <memory>
#include <cstdio>
#include <new>
#include <set>
#include <unordered_set>
#include <vector>

#include "base/clock.h"
#include "base/files.h"
#include "base/random_source.h"
#include "base/step_times.h"
#include "base/system_error.h"
#include "base/text.h"
#include "frame/codes.h"
#include "frame/frame_texts.h"
#include "frame/message_log.h"
#include "maildriver/import_run.h"
#include "maildriver/mailfile/mail_file.h"
#include "maildriver/mime/header_text.h"
#include "maildriver/mime/mail_date.h"
#include "receive/chk_texts.h"
#include "receive/raw_mail_writer.h"
#include "transport/connection_order.h"
#include "transport/net_stat.h"
#include "transport/pop_errors.h"
#include "transport/seen_mail_register.h"

namespace ql::receive {
namespace {

using frame::Status;

using transport::Account;

constexpr std::size_t kInboxLimit = 1000;
// More mails than any real mailbox holds: a server announcing more is not believed, so that
// neither memory nor the walks over the mails grow with what a broken server claims.
constexpr long kMaxMailsOnServer = 200000;
// Mails asked for ahead of the one being stored, when the server allows pipelining: enough to
// keep the connection busy while a mail is stored, few enough that a stopped run leaves little
// unread behind it (their bytes wait in the socket buffers, not in memory).
constexpr std::size_t kRetrieveWindow = 8;
// A mail up to this size is imported from memory, without a temporary file; a longer one is
// written to its file as it arrives, so that memory stays bounded.
constexpr std::size_t kMailInMemoryBytes = 1024 * 1024;

std::string text(ChkText n, std::string_view p1 = {}, std::string_view p2 = {}) { return chkTexts().text(n, p1, p2); }
std::string internalError(ChkText n) { return frame::frameTexts().text(frame::kInternalError) + text(n); }

// One mail on the server.
struct MailEntry {
  std::int64_t size = -1;
  std::string uid;
  std::string header;  // unfolded and decoded
  bool headerLoaded = false;
  bool read = false;
  bool toLoad = false;
  bool gone = false;  // stored by an earlier run and deleted now, never loaded again
  bool queued = false;  // its RETR is sent, the answer not yet read
};

struct AccountInUse {
  Account account;
  std::string readError;
  bool readFailed = false;
  std::string startString;  // the account's own, then filled in by the connection order
};

// The header as the run keeps it: unfolded, encoded words decoded, one CR LF at the end.
std::string preparedHeader(const std::string& raw) {
  std::string h = mail::prepareHeaderText(raw);
  while (h.size() >= 2 && h.compare(h.size() - 2, 2, "\r\n") == 0) h.resize(h.size() - 2);
  return h + "\r\n";
}

std::string fileError(const std::string& path) { return lastFileErrorText() + ", " + path; }

// The lines of a register's text (CR LF before each id) or of a listing.
std::vector<std::string> idsOf(const std::string& registerText) {
  std::vector<std::string> ids;
  for (const auto& id : split(registerText, '\n')) {
    std::string clean = id;
    if (!clean.empty() && clean.back() == '\r') clean.pop_back();
    if (!clean.empty()) ids.push_back(clean);
  }
  return ids;
}

bool statusSaysRead(std::string_view statusValue) { return statusValue.find("RO") != std::string_view::npos; }

class Run {
 public:
  Run(const ReceiveSettings& s, ReceiveHost& host, const Clock& clock, RandomSource& random)
      : s_(s), host_(host), clock_(clock), random_(random) {}

  RunSummary run() {
    std::vector<AccountInUse> accounts = readAccounts();
    if (accounts.empty()) {
      host_.notify(frame::kRunEnded, 0);
      host_.message(internalError(kNoAccounts), frame::mb::kOk | frame::mb::kCritical);
      summary_.stopped = true;
      return summary_;
    }
    transport::orderByConnection(accounts, &AccountInUse::startString, s_.socketStart, host_.network());
    host_.notify(frame::kRunStarts, 0);
    for (auto& a : accounts) {
      if (host_.letMessagesThrough()) stop();
      if (summary_.stopped) break;
      workAccount(a);
    }
    if (host_.cancelled()) summary_.stopped = true;
    const bool success = summary_.workedThrough > 0 && !summary_.stopped;
    summary_.endCode = success ? (s_.counting ? -3 : -1) : 0;
    endRun();
    return summary_;
  }

  // Whatever went wrong inside, the main program and the checker hear that the run has ended.
  RunSummary failed(bool outOfMemory, const std::string& what) {
    summary_.stopped = true;
    summary_.endCode = 0;
    try {
      if (connected_) {
        host_.closeConnection();
        connected_ = false;
      }
      host_.message(outOfMemory ? internalError(kMailArrayFailed) : frame::frameTexts().text(frame::kInternalError) + what,
                    frame::mb::kOk | frame::mb::kCritical);
    } catch (...) {
    }
    if (!endSent_) endRun();
    return summary_;
  }

 private:
  // ---- accounts ----

  std::vector<AccountInUse> readAccounts() {
    std::vector<AccountInUse> list;
    for (const auto& raw : split(s_.check, ',')) {
      std::string name = trim(raw);
      if (name.empty()) continue;
      auto r = transport::readAccount(s_.accountsDir, name, transport::AccountReader::Receive, s_.scramblerKey);
      AccountInUse a;
      a.account = r.ok ? r.account : Account{};
      a.account.name = name;
      a.readFailed = !r.ok;
      a.readError = r.errorText;
      a.startString = a.account.socketStartCheck;
      list.push_back(std::move(a));
    }
    return list;
  }

  void stop() { summary_.stopped = true; }

  void endRun() {
    endSent_ = true;
    host_.notify(frame::kRunEnded, summary_.endCode);
    if (s_.counting) host_.notifyChecker(frame::kRunEnded, 0);
  }

  void workAccount(AccountInUse& a) {
    const Account& acc = a.account;
    if (a.readFailed) {
      host_.message(frame::withError(text(kAccountReadError, acc.name), a.readError), frame::mb::kOk | frame::mb::kCritical);
      return;
    }
    if (!transport::isCompleteForReceiving(acc)) {
      host_.message(text(kAccountIncomplete, acc.name), frame::mb::kOk | frame::mb::kCritical);
      return;
    }
    registerPath_ = transport::seenMailRegisterPath(s_.accountsDir, acc.name);
    register_.load(registerPath_);
    journalPath_ = transport::deleteJournalPath(s_.accountsDir, acc.name);
    journal_.load(journalPath_);
    settlePendingJournalEntry();
    settled_.clear();
    uidlWorks_ = true;
    pipelining_ = false;

    transport::NetworkResult net = host_.network().bringUpNetwork(a.startString);
    if (net.status == Status::Cancelled || host_.cancelled()) return stop();
    if (net.status == Status::Failed) {
      int answer = host_.message(text(kNetworkFailedAsk) + "\r\n" + net.errorText,
                                 frame::mb::kYesNo | frame::mb::kCritical | frame::mb::kDefButton2);
      if (answer != frame::answer::kYes) return stop();
    }

    std::string error;
    Status connected = connectAndLogIn(acc, error);
    if (connected == Status::Cancelled) return stop();
    if (connected == Status::Skipped) return;
    if (connected == Status::Failed) {
      int answer = host_.message(text(kConnectFailed, acc.name) + "\r\n" + error, frame::mb::kOkCancel | frame::mb::kCritical);
      if (answer == frame::answer::kCancel) stop();
      return;
    }
    ++summary_.workedThrough;
    storedHere_ = 0;
    inboxListed_ = false;
    deletedHere_ = 0;
    if (count_ == 0) {
      register_.drop(registerPath_);
      for (const auto& id : idsOf(journal_.text())) settled_.insert(id);
      reportToChecker(acc.name, 0);
      return finishAccount(acc);
    }
    if (!createEntries()) {
      host_.message(frame::withError(internalError(kMailArrayFailed), std::to_string(count_) + " Mails"),
                    frame::mb::kOk | frame::mb::kCritical);
      return finishAccount(acc);
    }
    if (!s_.freeOnly) learnListings();
    if (!s_.freeOnly) {
      Status journaled = deleteJournaled(acc);
      if (journaled == Status::Cancelled) stop();
      else if (journaled != Status::Failed) chooseAndLoad(acc);
    }
    finishAccount(acc);
  }

  // A server that allows pipelining gives every id and size in two answers asked for at once,
  // instead of one exchange per mail. Anything missing is asked for mail by mail as before.
  void learnListings() {
    auto& pop = host_.pop();
    pipelining_ = pop.offersPipelining();
    if (!pipelining_) return;
    std::vector<std::string> ids;
    std::vector<std::int64_t> sizes;
    if (!pop.listAll(count_, ids, sizes)) return;
    for (std::size_t i = 0; i < mails_.size(); ++i) {
      if (mails_[i].uid.empty()) mails_[i].uid = std::move(ids[i]);
      if (mails_[i].size < 0) mails_[i].size = sizes[i];
    }
  }

  bool createEntries() {
    mails_.clear();
    if (count_ > kMaxMailsOnServer) return false;
    try {
      mails_.assign(static_cast<std::size_t>(count_), MailEntry{});
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Mails that an earlier run stored but whose deletion the server never committed (the run
  // was killed, or its connection was lost): deleted first, never loaded again. Failed only
  // when the connection was lost; Skipped when nothing could be matched.
  Status deleteJournaled(const Account& acc) {
    if (journal_.empty() || !acc.delAfterLoad) return Status::Skipped;
    auto& pop = host_.pop();
    if (!pop.command("UIDL")) {
      if (host_.cancelled()) return Status::Cancelled;
      return pop.isConnected() ? Status::Skipped : Status::Failed;
    }
    std::string listing, chunk(4096, '\0');
    for (;;) {
      const long got = pop.read(chunk.data(), chunk.size());
      if (got < 0) return host_.cancelled() ? Status::Cancelled : pop.isConnected() ? Status::Skipped : Status::Failed;
      if (got == 0) break;
      listing.append(chunk.data(), static_cast<std::size_t>(got));
    }
    std::unordered_set<std::string> onServer;
    for (const auto& line : idsOf(listing)) {  // "number id" lines
      const auto blank = line.find(' ');
      if (blank == std::string::npos) continue;
      const long number = std::atol(line.c_str());
      const std::string id = trim(line.substr(blank + 1));
      if (id.empty()) continue;
      onServer.insert(id);
      if (number < 1 || number > count_ || !journal_.contains(id)) continue;
      if (host_.letMessagesThrough()) return Status::Cancelled;
      if (pop.deleteMessage(number)) {
        mails_[static_cast<std::size_t>(number - 1)].gone = true;
        ++deletedHere_;
        settled_.insert(id);
        continue;
      }
      if (host_.cancelled()) return Status::Cancelled;
      host_.message(text(kDeleteMailFailed, std::to_string(number)) + "\r\n" + host_.popErrorText(),
                    frame::mb::kOk | frame::mb::kCritical);
      if (!pop.isConnected()) return Status::Failed;
    }
    for (const auto& id : idsOf(journal_.text()))
      if (!onServer.count(id)) settled_.insert(id);  // gone from the server already
    return Status::Done;
  }

  std::string pendingPath() const { return journalPath_ + ".pending"; }

  // A run killed between storing a mail and saving the journal left the pending entry: the id
  // belongs in the journal when the mail file it names was completed, that is when its part file
  // is gone (the mail itself may have been moved out of the inbox since). A part file left
  // standing is half a mail nobody reads: it goes.
  void settlePendingJournalEntry() {
    const FileReadResult pending = readWholeFile(pendingPath());
    if (!pending.ok) return;
    const std::size_t lineEnd = pending.bytes.find("\r\n");
    if (lineEnd != std::string::npos) {
      const std::string id = pending.bytes.substr(0, lineEnd), mailFile = pending.bytes.substr(lineEnd + 2);
      const std::string partFile = mail::partFilePath(mailFile);
      if (pathExists(partFile)) removeFile(partFile);
      else if (!id.empty() && journal_.add(id)) journal_.save(journalPath_);
    }
    removeFile(pendingPath());
  }

  // After the server confirmed QUIT: the journal keeps only deletions still outstanding.
  void settleJournal() {
    if (settled_.empty()) return;
    transport::SeenMailRegister kept;
    for (const auto& id : idsOf(journal_.text()))
      if (!settled_.count(id)) kept.add(id);
    if (kept.empty()) {
      journal_.drop(journalPath_);
    } else {
      kept.save(journalPath_);
      journal_ = kept;
    }
    settled_.clear();
  }

  void chooseAndLoad(const Account& acc) {
    Status chosen = chooseMails(acc);
    if (chosen == Status::Cancelled) return stop();
    if (chosen != Status::Done) return;
    const long marked = static_cast<long>(std::count_if(mails_.begin(), mails_.end(), [](const MailEntry& m) { return m.toLoad; }));
    bool load = true;
    if (s_.counting) load = reportToChecker(acc.name, marked);
    if (load && loadMarked(acc) == Status::Cancelled) return stop();
    if (!s_.counting && host_.hasChecker())
      host_.notifyCheckerText(frame::kCountReport, acc.name + "," + std::to_string(count_ - deletedHere_) + ",0");
  }

  // Tells the tray checker about `n` new mails and, by its ask mode, whether they are loaded.
  bool reportToChecker(const std::string& account, long n) {
    if (!host_.hasChecker()) return false;
    bool load = false;
    if (n > 0 && s_.askMode == 1)
      load = host_.message(text(kNewMailsAsk, std::to_string(n), account), frame::mb::kYesNo | frame::mb::kQuestion) ==
             frame::answer::kYes;
    else if (n > 0 && s_.askMode == 2)
      load = true;
    host_.notifyCheckerText(frame::kCountReport, account + "," + std::to_string(count_) + "," + std::to_string(load ? -n : n));
    return load;
  }

  void finishAccount(const Account& acc) {
    if (storedHere_ > 0) {
      register_.save(registerPath_);
      const auto t = clock_.now();
      transport::addNetStatToFile(s_.userDir + std::string(transport::kNetStatFileName), transport::netStatDate(t.year, t.month, t.day),
                                  acc.name, transport::NetStatCount::Received, storedHere_);
      host_.notifyText(frame::kAccountDone, acc.name + "," + acc.accountDir);
    }
    disconnect(acc, !host_.cancelled());
  }

  // ---- connection ----

  Status connectAndLogIn(const Account& acc, std::string& error) {
    std::string password;
    if (!acc.ignorePassword) {
      password = acc.password;
      if (password.empty()) {
        password = host_.askPassword(text(kPasswordLabel, acc.name));
        if (password.empty()) return Status::Skipped;
      }
    }
    host_.notifyText(frame::kConnecting, acc.name);
    if (s_.counting) host_.notifyCheckerText(frame::kConnecting, acc.name);
    transport::ConnectResult c = host_.connect(transport::popEndpoint(acc));
    if (c.status == Status::Cancelled || host_.cancelled()) return Status::Cancelled;
    if (c.status != Status::Done) {
      const bool secure = transport::isSecureConnectionError(c.errorNumber);
      error = secure ? text(kSecureConnectionFailed) + "\r\n" + c.errorText : c.errorText;
      return Status::Failed;
    }
    connected_ = true;
    auto& pop = host_.pop();
    if (!pop.login(acc.popUseApop != 0, acc.login, password)) {
      if (host_.cancelled()) return Status::Cancelled;
      error = text(kLoginFailed, acc.popServer) + "\r\n" + host_.popErrorText();
      disconnect(acc, true);
      return Status::Failed;
    }
    pop.setLineMode(transport::LineMode::CrLf);
    long count = 0;
    if (!pop.messageCount(count)) {
      if (host_.cancelled()) return Status::Cancelled;
      error = text(kCountFailed) + "\r\n" + host_.popErrorText();
      disconnect(acc, true);
      return Status::Failed;
    }
    count_ = count;
    return Status::Done;
  }

  void disconnect(const Account& acc, bool notify) {
    if (!connected_) return;
    if (notify) {
      host_.notify(frame::kDisconnecting, 0);
      if (s_.counting) host_.notifyCheckerText(frame::kDisconnecting, acc.name);
    }
    host_.closeConnection();
    connected_ = false;
    if (host_.pop().quitConfirmed()) settleJournal();
  }

  // ---- choosing ----

  Status chooseMails(const Account& acc) {
    const int inbox = static_cast<int>(fileNamesIn(acc.inboxDir).size());
    if (inbox >= static_cast<int>(kInboxLimit)) {
      host_.message(text(kInboxFull), frame::mb::kOk | frame::mb::kExclamation);
      return Status::Cancelled;  // stops the run
    }
    if (acc.onlyUnread >= 1 && acc.onlyUnread <= 3) {
      host_.notify(frame::kIdentifying, 0);
      std::string error;
      Status r = identifySeen(acc, error);
      if (r == Status::Cancelled) return Status::Cancelled;
      if (r == Status::Done) {
        for (auto& m : mails_) m.toLoad = !m.read;
      } else if (!host_.pop().isConnected()) {  // nothing more can be done on this account
        host_.message(text(kConnectFailed, acc.name) + "\r\n" + error, frame::mb::kOk | frame::mb::kCritical);
        return Status::Failed;
      } else {
        int answer = host_.message(text(kIdentifyFailedAsk, acc.name, error), frame::mb::kYesNo | frame::mb::kCritical);
        if (answer != frame::answer::kYes) return Status::Failed;
        for (auto& m : mails_) m.toLoad = true;
      }
    } else {
      for (auto& m : mails_) m.toLoad = true;
    }
    for (auto& m : mails_)
      if (m.gone) m.toLoad = false;
    const long marked = static_cast<long>(std::count_if(mails_.begin(), mails_.end(), [](const MailEntry& m) { return m.toLoad; }));
    const long room = static_cast<long>(kInboxLimit) - inbox;
    const bool limitApplies = !(s_.counting && s_.askMode == 0);
    if (limitApplies && marked > room) {
      int answer = host_.message(text(kInboxTooManyAsk, std::to_string(marked), std::to_string(room)),
                                 frame::mb::kOkCancel | frame::mb::kExclamation);
      if (answer == frame::answer::kCancel) return Status::Cancelled;
      long kept = 0;
      for (auto& m : mails_)
        if (m.toLoad && ++kept > room) m.toLoad = false;
    }
    return Status::Done;
  }

  // Walks from the newest mail to the oldest, by unique id while the server gives them, then by
  // the "Status" header value, then by the whole header.
  Status identifySeen(const Account& acc, std::string& error) {
    enum class Method { Uid, Status, Header } method = Method::Uid;
    auto& pop = host_.pop();
    const long n = count_;
    for (long i = n; i >= 1; --i) {
      host_.notify(frame::kProgress, std::clamp<long>((n - i) * 100 / n, 0, 100));
      if (host_.letMessagesThrough()) return Status::Cancelled;
      MailEntry& m = mails_[static_cast<std::size_t>(i - 1)];
      if (m.gone) continue;
      bool read = false;
      auto lost = [&] {
        error = host_.popErrorText();
        return Status::Failed;
      };
      if (method == Method::Uid) {
        if (m.uid.empty()) {
          std::string id;
          if (pop.messageId(i, id) && !id.empty()) m.uid = id;
          else if (host_.cancelled()) return Status::Cancelled;
          else if (!pop.isConnected()) return lost();
        }
        if (m.uid.empty()) method = Method::Status;
        else read = register_.contains(m.uid);
      }
      if (method == Method::Status) {
        std::string value;
        if (pop.headerValue(i, "Status", value)) read = statusSaysRead(value);
        else if (host_.cancelled()) return Status::Cancelled;
        else if (!pop.isConnected()) return lost();
        else method = Method::Header;
      }
      if (method == Method::Header) {
        Status r = loadHeader(i, m);
        if (r != Status::Done) {
          error = host_.popErrorText();
          return r;
        }
        read = statusSaysRead(mail::headerValue(m.header, "Status"));
      }
      m.read = read;
      if (read && acc.onlyUnread == 2) {
        for (long j = 1; j < i; ++j) mails_[static_cast<std::size_t>(j - 1)].read = true;
        break;
      }
    }
    return Status::Done;
  }

  Status loadHeader(long number, MailEntry& m) {
    if (m.headerLoaded) return Status::Done;
    auto& pop = host_.pop();
    if (!pop.startHeader(number)) return host_.cancelled() ? Status::Cancelled : Status::Failed;
    std::string raw, chunk(static_cast<std::size_t>(bufferLength()), '\0');
    LineEndNormalizer lineEnds;
    for (;;) {
      long got = pop.read(chunk.data(), chunk.size());
      if (got < 0) return host_.cancelled() ? Status::Cancelled : Status::Failed;
      if (got == 0) break;
      if (raw.size() < mail::kMaxHeaderTextBytes) lineEnds.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)), raw);
    }
    lineEnds.finish(raw);
    auto end = raw.find("\r\n\r\n");
    if (end != std::string::npos) raw.resize(end + 2);
    m.header = preparedHeader(raw);
    m.headerLoaded = true;
    return Status::Done;
  }

  // ---- loading ----

  int bufferLength() const { return std::max(current_.popBufferLen, 1); }

  // Whether loading the mail needs no exchange of its own before its RETR: no size question.
  bool loadsWithoutAsking(const Account& acc, const MailEntry& m) const {
    return acc.maxLoadSizeKb <= 0 || (m.size >= 0 && m.size / 1024 < acc.maxLoadSizeKb);
  }

  // Keeps up to kRetrieveWindow RETR on their way for the marked mails from `from` on, up to the
  // first one that needs a question first. False when the connection failed.
  bool fillWindow(const Account& acc, long from) {
    auto& pop = host_.pop();
    nextToQueue_ = std::max(nextToQueue_, from);
    while (pop.queuedCount() < kRetrieveWindow && nextToQueue_ <= count_) {
      MailEntry& q = mails_[static_cast<std::size_t>(nextToQueue_ - 1)];
      if (q.toLoad) {
        if (!loadsWithoutAsking(acc, q)) break;
        if (!pop.queueMessage(nextToQueue_)) return false;
        q.queued = true;
      }
      ++nextToQueue_;
    }
    return true;
  }

  Status loadMarked(const Account& acc) {
    current_ = acc;
    // With pipelining, mails that stay on the server are asked for ahead; a mail to be deleted
    // goes one exchange at a time, so that nothing is asked for after a deletion failed.
    const bool window = pipelining_ && !acc.delAfterLoad;
    nextToQueue_ = 1;
    const long total = static_cast<long>(std::count_if(mails_.begin(), mails_.end(), [](const MailEntry& m) { return m.toLoad; }));
    long running = 0;
    auto& pop = host_.pop();
    // A time-out or a lost connection ends the account at once, with one message naming the mail.
    auto lost = [&](long i) {
      host_.message(text(kSaveMailFailed, std::to_string(i)) + "\r\n" + host_.popErrorText(),
                    frame::mb::kOk | frame::mb::kCritical);
      return Status::Failed;
    };
    for (long i = 1; i <= count_; ++i) {
      MailEntry& m = mails_[static_cast<std::size_t>(i - 1)];
      if (!m.toLoad) continue;
      if (host_.letMessagesThrough()) return Status::Cancelled;
      const std::string label = std::to_string(++running) + "\\" + std::to_string(total);
      if (acc.maxLoadSizeKb > 0) {
        if (m.size < 0) {
          std::int64_t size = 0;
          if (pop.messageSize(i, size)) m.size = size;
          else if (host_.cancelled()) return Status::Cancelled;
          else if (!pop.isConnected()) return lost(i);
        }
        if (m.size >= 0 && m.size / 1024 >= acc.maxLoadSizeKb) {
          if (loadHeader(i, m) == Status::Cancelled) return Status::Cancelled;
          if (!pop.isConnected()) return lost(i);
          std::string ask = text(kMailSizeAsk, std::to_string(i), std::to_string(m.size / 1024));
          if (m.headerLoaded)
            ask += "\r\n" + text(kFrom) + ": " + mail::headerValue(m.header, "From") + "\r\n" + text(kSubject) + ": " +
                   mail::headerValue(m.header, "Subject");
          ask += "\r\n\r\n" + text(kLoadAnyway);
          if (host_.message(ask, frame::mb::kYesNo | frame::mb::kQuestion | frame::mb::kDefButton2) != frame::answer::kYes)
            continue;
        }
      }
      // The id goes into the journal once the mail is stored, before it is deleted.
      if (acc.delAfterLoad && m.uid.empty() && uidlWorks_) {
        std::string id;
        if (pop.messageId(i, id) && !id.empty()) m.uid = id;
        else if (host_.cancelled()) return Status::Cancelled;
        else if (!pop.isConnected()) return lost(i);
        else uidlWorks_ = false;
      }
      if (window && !fillWindow(acc, i)) return lost(i);
      const std::string file = tempFileName();
      host_.notifyText(frame::kMailLoading, label);
      std::string error;
      Status loaded = loadMail(i, file, label, m, error);
      if (loaded == Status::Cancelled) return Status::Cancelled;
      if (loaded == Status::Failed) {
        if (!pop.isConnected()) {
          host_.message(text(kSaveMailFailed, std::to_string(i)) + "\r\n" + error, frame::mb::kOk | frame::mb::kCritical);
          return Status::Failed;
        }
        if (host_.message(text(kSaveMailFailed, std::to_string(i)) + "\r\n" + error,
                          frame::mb::kOkCancel | frame::mb::kCritical) == frame::answer::kCancel)
          return Status::Failed;
        continue;
      }
      if (Status r = storeMail(acc, i, file, label, m); r != Status::Done) return r;
    }
    return Status::Done;
  }

  // After a mail is in its temporary file: into the client, then off the server if so set.
  Status storeMail(const Account& acc, long i, const std::string& file, const std::string& label, MailEntry& m) {
    mail::ImportRequest request;
    request.sourceFile = file;
    request.sourceBytes = std::move(loadedBytes_);
    const bool hasFile = !request.sourceBytes;
    request.dirUser = s_.userDir;
    request.dirDest = acc.inboxDir;
    request.dirAttach = s_.attachDir;
    request.dirTemp = s_.tempDir;
    request.account = acc.name;
    request.addState = m.read ? 2 : 0;
    // The driver looks for a free "In" number among the inbox's files for every mail; the run
    // lists the inbox once and adds what it stores, instead of listing it a thousand times.
    if (!inboxListed_) {
      inboxNumbers_.clear();
      for (const auto& name : fileNamesIn(acc.inboxDir))
        if (auto n = mail::storedMailNumber(name)) inboxNumbers_.insert(*n);
      inboxListed_ = true;
    }
    mail::ImportEnvironment env{clock_, random_, {}, {}};
    env.takenNumbers = &inboxNumbers_;
    // Until the server has had QUIT a deletion may be taken back: the journal remembers the mail,
    // so that the next run deletes it instead of storing it again. Once the mail's part file
    // exists and before it is filled, the pending entry names the mail and the file it goes to:
    // a run killed before the journal is saved leaves it, and the next run takes the id into the
    // journal exactly when that part file was renamed into the mail.
    const bool journaling = acc.delAfterLoad && !m.uid.empty() && !journal_.contains(m.uid);
    if (journaling)
      env.beforeWriting = [&](const std::string& mailFile) {
        return writeFileReplacing(pendingPath(), m.uid + "\r\n" + mailFile).empty();
      };
    mail::ImportOutcome stored = [&] {
      StepTimer timer(Step::Import);
      return mail::importMail(request, env);
    }();
    if (journaling) {
      StepTimer timer(Step::Register);
      if (stored.ok && journal_.add(m.uid)) journal_.saveAppending(journalPath_);
      removeFile(pendingPath());
    }
    if (auto n = stored.ok ? mail::storedMailNumber(stored.text) : std::nullopt) inboxNumbers_.insert(*n);
    if (!stored.ok) {
      if (hasFile) std::remove(file.c_str());
      const int answer = host_.message(text(kInterpretMailFailed, std::to_string(i)) + "\r\n" + stored.text,
                                       frame::mb::kOkCancel | frame::mb::kCritical);
      return answer == frame::answer::kCancel ? Status::Failed : Status::Done;
    }
    ++storedHere_;
    ++summary_.stored;
    if (!s_.keepTempFiles && hasFile) {
      StepTimer timer(Step::TempFile);
      std::remove(file.c_str());
    }
    m.read = true;
    bool lost = false;
    if (acc.delAfterLoad) {
      host_.notifyText(frame::kMailDeleting, label);
      if (host_.pop().deleteMessage(i)) {
        ++deletedHere_;
        if (!m.uid.empty()) settled_.insert(m.uid);
      } else {
        if (host_.cancelled()) return Status::Cancelled;
        host_.message(text(kDeleteMailFailed, std::to_string(i)) + "\r\n" + host_.popErrorText(),
                      frame::mb::kOk | frame::mb::kCritical);
        lost = !host_.pop().isConnected();
      }
    }
    // A mail that stays on the server is registered at once, so that a run killed later does not
    // store it again. A mail deleted here is not: its deletion only counts once the server has
    // had QUIT, and a mail registered but still on the server would never be loaded and deleted.
    if (!m.uid.empty() && register_.add(m.uid) && !acc.delAfterLoad) {
      StepTimer timer(Step::Register);
      register_.saveAppending(registerPath_);
    }
    if (i < count_) host_.notifyText(frame::kMailStored, acc.name + "," + acc.accountDir + "," + stored.text);
    return lost ? Status::Failed : Status::Done;
  }

  // One mail into `file` with CR LF line ends; the file is gone again unless the mail is whole.
  Status loadMail(long number, const std::string& file, const std::string& label, MailEntry& m, std::string& error) {
    host_.notifyText(frame::kMailLoading, label);
    auto& pop = host_.pop();
    loadedBytes_.reset();
    RawMailWriter writer;
    // A mail asked for ahead has its answer read first, also when its file cannot be made: the
    // rest of it is then read away before the next answer.
    const bool wasQueued = m.queued;
    // A mail of usual size goes from memory into the store; the debug marker keeps every mail's file.
    auto openFile = [&] {
      StepTimer timer(Step::TempFile);
      return writer.open(file, s_.keepTempFiles ? 0 : kMailInMemoryBytes, m.size > 0 ? static_cast<std::size_t>(m.size) : 0);
    };
    if (!wasQueued && !openFile()) {
      error = fileError(file);
      return Status::Failed;
    }
    std::int64_t total = m.size;
    bool started = false;
    if (wasQueued) {
      m.queued = false;
      long answered = 0;
      started = pop.startQueued(answered) && answered == number;
      if (started && !openFile()) {
        error = fileError(file);
        return Status::Failed;
      }
    } else if (pipelining_ && m.size >= 0) {
      started = pop.command("RETR", std::to_string(number));  // the size came with the listing
    } else {
      started = pop.startMessage(number, total);
    }
    if (!started) {
      error = host_.popErrorText();
      return host_.cancelled() ? Status::Cancelled : Status::Failed;
    }
    const std::size_t length = static_cast<std::size_t>(bufferLength());
    std::string chunk(length, '\0');
    std::int64_t counter = 0;
    std::int64_t shown = -1;
    for (;;) {
      if (host_.letMessagesThrough()) {
        pop.cancel();  // the transfer is abandoned; the connection is out of step
        return Status::Cancelled;
      }
      counter += static_cast<std::int64_t>(length);
      // Only a new percentage is sent: a message per chunk cost more than the transfer itself.
      const std::int64_t percent = total > 0 ? std::clamp<std::int64_t>(counter * 100 / total, 0, 100) : 100;
      if (percent != shown) host_.notify(frame::kProgress, shown = percent);
      long got = pop.read(chunk.data(), length);
      if (got < 0) {
        error = host_.popErrorText();
        return host_.cancelled() ? Status::Cancelled : Status::Failed;
      }
      if (got == 0) break;
      StepTimer timer(Step::TempFile);
      if (!writer.write(std::string_view(chunk.data(), static_cast<std::size_t>(got)))) {
        error = fileError(file);
        return Status::Failed;
      }
    }
    if (StepTimer timer(Step::TempFile); !writer.finish()) {
      error = fileError(file);
      return Status::Failed;
    }
    if (writer.inMemory()) loadedBytes_ = std::make_shared<const std::string>(writer.takeBytes());
    if (shown != 100) host_.notify(frame::kProgress, 100);
    if (!m.headerLoaded && writer.header().complete()) {
      m.header = preparedHeader(writer.header().header());
      m.headerLoaded = true;
      if (m.uid.empty()) m.uid = mail::headerValue(m.header, "X-UIDL");
      m.read = !m.uid.empty() ? register_.contains(m.uid) : statusSaysRead(mail::headerValue(m.header, "Status"));
    }
    return Status::Done;
  }

  std::string tempFileName() {
    for (int draw = 0; draw < 20000; ++draw) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(random_.uniform() * 9999) + 1);
      std::string path = s_.tempDir + "chk" + digits + "~.tmp";
      if (!pathExists(path)) return path;
    }
    return s_.tempDir + "chk0000~.tmp";
  }

  const ReceiveSettings& s_;
  ReceiveHost& host_;
  const Clock& clock_;
  RandomSource& random_;
  RunSummary summary_;
  transport::SeenMailRegister register_;
  std::string registerPath_;
  transport::SeenMailRegister journal_;  // stored, deletion not yet committed
  std::string journalPath_;
  std::unordered_set<std::string> settled_;  // journal ids done with once the server confirms QUIT
  bool uidlWorks_ = true;
  bool pipelining_ = false;  // the current server allows pipelining (RFC 2449)
  long nextToQueue_ = 1;     // the first mail not yet looked at for the RETR window
  bool endSent_ = false;
  std::vector<MailEntry> mails_;
  Account current_;
  long count_ = 0;
  std::shared_ptr<const std::string> loadedBytes_;  // the mail just loaded, when it stayed in memory
  std::set<long> inboxNumbers_;  // the "In" numbers taken in the current account's inbox
  bool inboxListed_ = false;
  int storedHere_ = 0;
  long deletedHere_ = 0;
  bool connected_ = false;
};

}  // namespace

RunSummary runReceive(const ReceiveSettings& settings, ReceiveHost& host, const Clock& clock,
                      RandomSource& random) {
  Run run(settings, host, clock, random);
  try {
    return run.run();
  } catch (const std::bad_alloc&) {
    return run.failed(true, {});
  } catch (const std::exception& e) {
    return run.failed(false, e.what());
  } catch (...) {
    return run.failed(false, {});
  }
}

}  // namespace ql::receive
