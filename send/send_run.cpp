/*
 * Sends the queue in one pass. It lists the queued mails, reads each named account once and orders
 * the entries by network start string. For each entry it brings up the network when the start
 * string changes. It reopens SMTP, with an optional POP3 login first, when the connection key
 * changes. It then sends the mail in recipient batches. The open connection, its key, the
 * transaction flags and the unsaved sent counts are kept in Run across entries, and closeSmtp
 * flushes those counts before it disconnects.
 */
#include "send/send_run.h"

#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "base/step_times.h"
#include "base/text.h"
#include "frame/codes.h"
#include "frame/message_log.h"
#include "frame/message_table.h"
#include "send/queue_files.h"
#include "send/snd_texts.h"
#include "transport/connection_order.h"
#include "transport/net_stat.h"
#include "transport/pop_errors.h"
#include "transport/smtp_errors.h"

namespace ql::send {
namespace {

using frame::Status;
using transport::Account;
namespace mb = frame::mb;

std::string text(SndText n, std::string_view p1 = {}) { return sndTexts().text(n, p1); }

// One queue entry together with the network start string it needs; the ordering step reads and
// completes that string.
struct Item {
  QueueEntry entry;
  std::string startString;  // the account's "SocketStartSend", then filled in by the order
};

class Run {
 public:
  Run(const SendSettings& s, SendHost& host) : s_(s), host_(host) {}

  // Returns the summary. Its stopped flag is true after any stop, a cancel or a failed listing. It
  // stays false when the queue was empty.
  SendSummary run() {
    std::vector<Item> items;
    if (!listAndReadAccounts(items)) return summary_;
    transport::orderByConnection(items, &Item::startString, s_.socketStart, host_.network());
    // With seven entries, the third is labelled "3/7" in every notice about that mail.
    const std::string total = std::to_string(items.size());
    for (std::size_t i = 0; i < items.size() && !summary_.stopped; ++i) {
      if (host_.letMessagesThrough()) break;
      workEntry(items[i], std::to_string(i + 1) + "/" + total);
      // Closed after each entry, so the next entry opens its own recipient file.
      recipients_.close();
    }
    if (host_.cancelled()) summary_.stopped = true;
    // After a cancel the connection closes without the disconnect notice.
    closeSmtp(!host_.cancelled());
    saveSentCounts();
    return summary_;
  }

 private:
  // ---- list ----

  bool listAndReadAccounts(std::vector<Item>& items) {
    // Returns false in two cases: on an empty queue, with only a notice, and on a listing or
    // account failure, which also marks the run stopped.
    std::vector<QueueEntry> entries;
    std::string error;
    bool ok = listQueuedMails(s_.sendDir, entries, error);
    for (std::size_t i = 0; ok && i < entries.size(); ++i) {
      const std::string& name = entries[i].account;
      // Several mails of one account share a single read of its account file.
      if (accounts_.count(name)) continue;
      auto r = transport::readAccount(s_.accountsDir, name, transport::AccountReader::Send, s_.scramblerKey);
      if (!r.ok) {
        error = r.errorText + "\r\n" + text(kAccountDataFailed);
        ok = false;
        break;
      }
      // The account is named by the queue entry that referred to it.
      r.account.name = name;
      accounts_.emplace(name, std::move(r.account));
    }
    if (!ok) {
      host_.message(frame::withError(text(kListFailed), error), mb::kOk | mb::kCritical);
      summary_.stopped = true;
      return false;
    }
    if (entries.empty()) {
      host_.message(text(kNoMails), mb::kOk | mb::kExclamation);
      return false;
    }
    for (auto& e : entries) {
      Item item;
      // Cannot miss here: when listing succeeds, every entry's account was read above.
      item.startString = accounts_.at(e.account).socketStartSend;
      item.entry = std::move(e);
      items.push_back(std::move(item));
    }
    return true;
  }

  void stop() { summary_.stopped = true; }

  // ---- one queue entry ----

  void workEntry(const Item& item, const std::string& label) {
    auto found = accounts_.find(item.entry.account);
    if (found == accounts_.end()) {
      host_.message(frame::withError(text(kSendFailed), transport::accountNotFoundText(item.entry.account)),
                    mb::kOk | mb::kCritical);
      // A missing account stops the whole run, not just this entry.
      return stop();
    }
    const Account& acc = found->second;
    host_.setCaption(acc.name + " QLSND32\\QUILLO");
    summary_.lastAccount = acc.name;
    summary_.lastAccountDir = acc.accountDir;

    if (host_.cancelled()) return stop();
    // A new network start closes the SMTP connection first and clears the key, so the next step
    // connects again.
    if (!haveNetwork_ || item.startString != currentNetwork_) {
      closeSmtp(true);
      host_.notifyText(frame::kSendNetworkStarting, {});
      transport::NetworkResult net = host_.network().bringUpNetwork(item.startString);
      if (net.status == Status::Cancelled || host_.cancelled()) return stop();
      // If the user answers Yes after a failed start, the run goes on as if the network were up.
      if (net.status == Status::Failed &&
          host_.message(text(kNetworkFailedAsk) + "\r\n" + net.errorText, mb::kYesNo | mb::kCritical | mb::kDefButton2) !=
              frame::answer::kYes)
        return stop();
      haveNetwork_ = true;
      currentNetwork_ = item.startString;
      currentKey_.clear();
    }

    // DSN is part of the key because the delivery options are set on the session. A mail with DSN
    // therefore cannot reuse a session opened without it.
    const std::string key = connectionKey(acc, item.entry.dsn);
    if (!smtpOpen_ || key != currentKey_) {
      closeSmtp(true);
      currentKey_.clear();
      if (acc.smtpAfterPop != 0) {
        host_.notifyText(frame::kPopBeforeSmtp, acc.name);
        std::string error;
        const Status r = popLogin(acc, error);
        if (r == Status::Cancelled || host_.cancelled()) return stop();
        // A failed POP3 login need not stop the run: if the user answers Yes, sending is still
        // tried.
        if (r == Status::Failed && host_.message(text(kUnlockFailed) + "\r\n" + error + "\r\n\r\n" + text(kSendAnyway),
                                          mb::kYesNo | mb::kCritical | mb::kDefButton2) != frame::answer::kYes)
          return stop();
      }
      std::string error;
      const Status r = connectSmtp(acc, item.entry.dsn != 0, error);
      if (r == Status::Cancelled || host_.cancelled()) return stop();
      // A failed SMTP connection stops the whole run.
      if (r != Status::Done) {
        host_.message(frame::withError(text(kServerContactFailed, acc.smtpServer), error), mb::kOk | mb::kCritical);
        return stop();
      }
      currentKey_ = key;
    }

    std::string error;
    const Status result = sendMail(item.entry, acc, label, error);
    // After a cancel, the connection is closed below without notice, so no RSET is attempted.
    if (result != Status::Cancelled) endTransaction(result);
    switch (result) {
      case Status::Failed:
        if (host_.cancelled()) return stop();
        // OK goes on with the next entry; Cancel ends the run.
        if (host_.message(text(kSendFailed) + "\r\n" + error, mb::kOkCancel | mb::kCritical) == frame::answer::kCancel)
          return stop();
        break;
      case Status::Skipped:
        break;
      case Status::Cancelled:
        closeSmtp(false);
        return stop();
      default:
        ++summary_.sent;
        // Counts are keyed by the day of sending. A run that passes midnight therefore adds to two
        // days.
        ++unsavedSent_[{host_.today(), acc.name}];
        break;
    }
  }

  // Whatever way the mail ended, the next one must find the session outside a transaction: a
  // mail given up after MAIL FROM would otherwise make the next MAIL FROM a nested one. A
  // transaction that broke inside DATA cannot be reset (whatever we send now would become part
  // of the mail), nor can a lost connection: those are closed, and the next mail connects again.
  void endTransaction(Status result) {
    // For a Done mail whose RSET in sendMail succeeded, reset is false and the session is kept as
    // it is. For a Skipped mail after MAIL FROM, RSET is sent, and the session is closed if RSET
    // fails.
    if (!smtpOpen_) return;
    const bool reset = inTransaction_ || result != Status::Done;
    inTransaction_ = false;
    auto& smtp = host_.smtp();
    if (!dataStarted_ && smtp.isConnected() && (!reset || smtp.reset())) return;
    closeSmtp(true);
    currentKey_.clear();
  }

  // ---- POP3 login before sending ----

  Status popLogin(const Account& acc, std::string& error) {
    std::string password;
    // With ignorePassword set, the login is tried with an empty password and no prompt.
    if (!acc.ignorePassword) {
      password = acc.password;
      if (password.empty()) {
        password = host_.askPassword(text(kPopPasswordLabel, acc.name));
        // Dismissing the prompt counts as a cancel, which stops the run.
        if (password.empty()) return Status::Cancelled;
      }
    }
    transport::ConnectResult c = host_.popConnect(transport::popEndpoint(acc));
    if (c.status == Status::Cancelled || host_.cancelled()) return Status::Cancelled;
    if (c.status != Status::Done) {
      error = c.errorText;
      if (transport::isSecureConnectionError(c.errorNumber)) error += "\r\n" + text(kSecureConnectionFailed);
      return Status::Failed;
    }
    auto& pop = host_.pop();
    Status result = Status::Done;
    if (!pop.login(acc.popUseApop != 0, acc.login, password)) {
      result = host_.cancelled() ? Status::Cancelled : Status::Failed;
      error = host_.popErrorText() + "\r\n" + text(kPopLoginFailed, acc.popServer);
    } else if (acc.smtpAfterPop == 2) {
      long count = 0;
      if (!pop.messageCount(count)) {
        result = host_.cancelled() ? Status::Cancelled : Status::Failed;
        error = host_.popErrorText();
      }
    }
    // Closed whether or not the login worked.
    host_.popClose();
    return result;
  }

  // ---- SMTP connection ----

  Status connectSmtp(const Account& acc, bool dsn, std::string& error) {
    host_.notifyText(frame::kSmtpConnecting, acc.name);
    transport::ConnectResult c = host_.smtpConnect(transport::smtpEndpoint(acc));
    if (c.status == Status::Cancelled || host_.cancelled()) return Status::Cancelled;
    if (c.status != Status::Done) {
      error = c.errorText;
      if (transport::isSmtpSecureConnectionError(c.errorNumber)) error += "\r\n" + text(kSecureConnectionFailed);
      return Status::Failed;
    }
    // Set before the session setup, so a failed setup goes through closeSmtp and really
    // disconnects. The disconnect notice is left out when the setup was cancelled.
    smtpOpen_ = true;
    const Status r = setUpSession(acc, dsn, error);
    if (r != Status::Done) closeSmtp(r != Status::Cancelled);
    return r;
  }

  // The connection greeted with EHLO already; what the account and the mail ask for is set up.
  Status setUpSession(const Account& acc, bool dsn, std::string& error) {
    auto& smtp = host_.smtp();
    // Without DSN or authentication, the ESMTP options are not even asked for.
    if (!dsn && acc.smtpAuth != 1) return Status::Done;
    unsigned bits = 0;
    if (!smtp.extendedOptions(bits)) {
      error = host_.smtpErrorText() + "\r\n" + text(kEsmtpOptionsFailed);
      return Status::Failed;
    }
    if (acc.smtpAuth == 1) {
      if (!(bits & transport::kSmtpExtAuth)) {
        error = text(kAuthFailed) + "\r\n" + text(kAuthUnsupported);
        return Status::Failed;
      }
      const bool own = acc.smtpAuthUser != 0;
      const std::string& user = own ? acc.smtpLogin : acc.login;
      std::string password = own ? acc.smtpPassword : acc.password;
      // Own SMTP credentials always prompt when their password is empty. The POP3 login prompts
      // only when ignorePassword is not set.
      if (password.empty() && (own || !acc.ignorePassword)) {
        password = host_.askPassword(text(kSmtpPasswordLabel, acc.name));
        if (password.empty()) return Status::Cancelled;
      }
      if (!smtp.authenticate(user, password)) {
        if (host_.cancelled()) return Status::Cancelled;
        error = host_.smtpErrorText() + "\r\n" + text(kAuthFailed);
        return Status::Failed;
      }
    }
    // Checked after authentication, against the same option bits.
    if (dsn) {
      if (!(bits & transport::kSmtpExtDsn)) {
        error = text(kDsnUnsupported);
        return Status::Failed;
      }
      if (!smtp.setDeliveryOptions(transport::kSmtpNotifyAll)) {
        error = host_.smtpErrorText() + "\r\n" + text(kDsnOptionsFailed);
        return Status::Failed;
      }
    }
    return Status::Done;
  }

  // The statistics file is rewritten whole for every change: the sent mails are added once their
  // connection is done with (and at the end of the run), not one rewrite per mail.
  void saveSentCounts() {
    // One file update per day and account. For example, three mails of one account on the same day
    // become a single call with count 3.
    StepTimer timer(Step::QueueFiles);
    for (const auto& [dayAndAccount, count] : unsavedSent_)
      transport::addNetStatToFile(s_.userDir + std::string(transport::kNetStatFileName), dayAndAccount.first,
                                  dayAndAccount.second, transport::NetStatCount::Sent, count);
    unsavedSent_.clear();
  }

  void closeSmtp(bool notify) {
    // Runs even when nothing is open, so counts kept while the connection stayed shut are still
    // saved.
    saveSentCounts();
    if (!smtpOpen_) return;
    if (notify) host_.notify(frame::kSmtpDisconnecting, 0);
    host_.smtpClose();
    smtpOpen_ = false;
    inTransaction_ = false;
  }

  // ---- one mail ----

  Status smtpFailure(std::string& error) {
    // A cancel takes precedence over any server error text.
    if (host_.cancelled()) return Status::Cancelled;
    error = host_.smtpErrorText();
    return Status::Failed;
  }

  // After a refused address, or a failed later transmission: the user may have the mail sent
  // again to the recipients not yet served.
  Status offerRemaining(const QueueEntry& e, const Account& acc, const std::string& failure, std::string& header,
                     bool haveHeader, std::string& error) {
    // Declining leaves the mail skipped; its recipient states stay as written.
    if (host_.message(failure + "\r\n\r\n" + text(kSendAgainAsk), mb::kYesNo | mb::kCritical) != frame::answer::kYes)
      return Status::Skipped;
    std::string writeError;
    switch (writeRemainingRecipients(s_.sendDir, e.base, recipients_, writeError)) {
      case RemainingResult::NoneLeft:
        host_.message(text(kNoMoreAddresses), mb::kOk | mb::kExclamation);
        // Nobody is left to serve, so the mail is finished as if it had been sent. The header goes
        // along only when a transmission already went out.
        return finish(e, acc, haveHeader ? &header : nullptr, error);
      case RemainingResult::Failed:
        host_.message(frame::withError(text(kRemainingListFailed), writeError), mb::kOk | mb::kCritical);
        return Status::Skipped;
      default:
        // The remaining recipients were written out. This entry counts as skipped.
        return Status::Skipped;
    }
  }

  // A sent mail, or one given up as if sent: the header file only for content that went out,
  // and neither it nor the notice with "DelAfterSend".
  Status finish(const QueueEntry& e, const Account& acc, const std::string* header, std::string& error) {
    StepTimer timer(Step::QueueFiles);
    // The recipient file is closed before finishMail works on the queue files.
    recipients_.close();
    // A mail is deleted after sending when either the queue entry or the control data of the mail
    // asks for it.
    const bool delAfterSend = e.delAfterSend || delAfterSend_;
    if (!finishMail(s_.sendDir, e.base, delAfterSend ? nullptr : header, error)) return Status::Failed;
    if (!delAfterSend) host_.notifyText(frame::kMailSent, acc.name + "," + sendDirWithoutSend(s_.sendDir) + "," + e.base);
    return Status::Done;
  }

  // Each pass of the loop is one transmission: MAIL FROM, up to maxRecipients accepted addresses,
  // the content, then RSET. For example, 120 addresses with maxRecipients 50 give passes of 50, 50
  // and 20, and running counts 1 to 120 across them.
  Status sendMail(const QueueEntry& e, const Account& acc, const std::string& label, std::string& error) {
    auto& smtp = host_.smtp();
    dataStarted_ = false;
    delAfterSend_ = false;
    long running = 0;
    bool transmitted = false;
    std::string header;
    for (int transmission = 0;; ++transmission) {
      host_.notifyText(frame::kSendMailBegins, label);
      if (!smtp.beginMessage(acc.email)) return smtpFailure(error);
      inTransaction_ = true;

      // Opened only on the first pass; later passes continue with the same open file.
      if (StepTimer timer(Step::QueueFiles); !recipients_.isOpen() && !recipients_.open(s_.sendDir + e.base + ".rcp", error))
        return Status::Failed;
      long inBatch = 0;
      bool moreLeft = false;
      for (long i = 0; i < recipients_.count(); ++i) {
        RecipientRecord r;
        if (StepTimer timer(Step::QueueFiles); !recipients_.read(i, r)) {
          error = std::make_error_code(std::errc::io_error).message() + ", " + s_.sendDir + e.base + ".rcp";
          return Status::Failed;
        }
        // Addresses accepted or refused in earlier passes are skipped.
        if (r.state() != kRecipientToSend) continue;
        // The batch is full: the rest wait for the next transmission.
        if (inBatch >= acc.maxRecipients) {
          moreLeft = true;
          break;
        }
        ++running;
        // The first recipient's notice carries the label alone; later ones carry "label,n".
        host_.notifyText(frame::kSendRecipient, running == 1 ? label : label + "," + std::to_string(running));
        const std::string address = r.address();
        if (smtp.addRecipient(address)) {
          r.setState(kRecipientAccepted);
          StepTimer timer(Step::QueueFiles);
          recipients_.write(i, r);
          ++inBatch;
          continue;
        }
        if (host_.cancelled()) return Status::Cancelled;
        // A lost connection is a failure of the mail, not a refused address.
        if (!smtp.isConnected()) return smtpFailure(error);
        r.setState(kRecipientRefused);
        recipients_.write(i, r);
        const std::string refusal = text(kAddressFailed) + " " + address + "\r\n" + host_.smtpErrorText();
        // A mail with a single recipient offers no resend and is only skipped.
        if (recipients_.count() < 2) {
          recipients_.close();
          host_.message(refusal, mb::kOk | mb::kCritical);
          return Status::Skipped;
        }
        const Status offered = offerRemaining(e, acc, refusal, header, transmitted, error);
        recipients_.close();
        return offered;
      }
      // No valid recipient left: the mail is given up, as if it had been sent.
      if (inBatch == 0) return finish(e, acc, transmitted ? &header : nullptr, error);

      host_.notifyText(frame::kSendContent, label);
      // Windows keeps an open file from being deleted: the reader goes before the mail is finished.
      std::optional<QueuedMessageReader> opened(std::in_place);
      QueuedMessageReader& reader = *opened;
      if (StepTimer timer(Step::QueueFiles); !reader.open(s_.sendDir + e.base + ".snd", acc.bufferLen, error))
        return Status::Failed;
      dataStarted_ = true;
      host_.notify(frame::kSendProgress, 0);
      std::string chunk;
      Status status = Status::Done;
      for (;;) {
        const auto next = [&] {
          StepTimer timer(Step::QueueFiles);
          return reader.next(chunk, error);
        }();
        if (next == QueuedMessageReader::Status::Failed) return Status::Failed;
        if (next == QueuedMessageReader::Status::End) break;
        for (std::size_t at = 0; at < chunk.size();) {
          // The write may take only part of the chunk. The loop continues until the chunk is fully
          // taken, and a negative result ends it as a failure.
          const long taken = smtp.write(chunk.data() + at, chunk.size() - at);
          if (taken < 0) {
            status = smtpFailure(error);
            break;
          }
          at += static_cast<std::size_t>(taken);
        }
        if (status != Status::Done) break;
        host_.notify(frame::kSendProgress, reader.percent());
        // Leaving here keeps dataStarted_ true. The caller then closes the connection instead of
        // resetting it.
        if (host_.letMessagesThrough()) return Status::Cancelled;
      }
      if (status == Status::Done) {
        host_.notify(frame::kSendProgress, 100);
        if (!smtp.endMessage()) status = smtpFailure(error);
      }
      if (status == Status::Cancelled) return Status::Cancelled;
      if (status == Status::Failed) {
        opened.reset();
        // A failure on the first transmission is plain. In later passes some recipients already
        // got the mail, so the rest are offered.
        if (transmission == 0) return Status::Failed;
        const Status offered = offerRemaining(e, acc, text(kMailTransferFailed) + "\r\n" + error, header, transmitted, error);
        recipients_.close();
        return offered;
      }
      dataStarted_ = false;
      transmitted = true;
      header = reader.header().text();
      delAfterSend_ = reader.control().delAfterSend;
      opened.reset();
      inTransaction_ = !smtp.reset();  // a failed RSET leaves the session unusable
      recipients_.markTransmitted();
      // With addresses left, the loop starts a new transaction for the next batch.
      if (!moreLeft) return finish(e, acc, delAfterSend_ ? nullptr : &header, error);
    }
  }

  const SendSettings& s_;
  SendHost& host_;
  SendSummary summary_;
  std::map<std::string, Account> accounts_;
  RecipientFile recipients_;
  // Saved and cleared by saveSentCounts, which closeSmtp and the end of the run call.
  std::map<std::pair<std::int32_t, std::string>, int> unsavedSent_;  // (day, account): sent, not yet in the statistics
  bool haveNetwork_ = false;
  std::string currentNetwork_;
  // Empty when no connection can be reused, which forces the next entry to connect.
  std::string currentKey_;
  bool smtpOpen_ = false;
  bool inTransaction_ = false;  // MAIL FROM was accepted and no RSET followed
  bool dataStarted_ = false;   // the current transmission is inside DATA
  bool delAfterSend_ = false;  // of the current mail
};

}  // namespace

// The parts are separated by NUL characters, so server "ab" with port "1" cannot match server "a"
// with port "b1". Server names are lowercased, so "Mail.Host" and "mail.host" share a connection.
std::string connectionKey(const Account& a, long dsn) {
  const int options = transport::smtpConnectOptions(a.secureSmtp);
  std::string key = toLowerAnsi(a.smtpServer);
  auto add = [&key](std::string_view part) {
    key += '\0';
    key += part;
  };
  add(dsn != 0 ? "1" : "0");
  add(std::to_string(transport::effectiveSmtpPort(a.smtpPort, options)));
  add(std::to_string(options));
  add(std::to_string(a.smtpAuth == 1));
  // The login is part of the key only when authentication is used, and the POP3 parts only when a
  // POP3 login is made.
  if (a.smtpAuth == 1) add(a.smtpAuthUser != 0 ? a.smtpLogin : a.login);
  add(std::to_string(a.smtpAfterPop));
  if (a.smtpAfterPop != 0) {
    add(toLowerAnsi(a.popServer));
    add(std::to_string(a.popPort));
    add(a.login);
  }
  return key;
}

std::string sendDirWithoutSend(const std::string& sendDir) {
  constexpr std::string_view tail = "send\\";
  if (sendDir.size() >= tail.size() && equalsNoCase(std::string_view(sendDir).substr(sendDir.size() - tail.size()), tail))
    return sendDir.substr(0, sendDir.size() - tail.size());
  return sendDir;
}

// Each call builds a fresh Run, so no connection or count outlives one send.
SendSummary runSend(const SendSettings& settings, SendHost& host) { return Run(settings, host).run(); }

}  // namespace ql::send
