/*
 * Asks a POP3 server through PopClient about the mails of one connection and keeps the answers in
 * MailEntry records, where entry i-1 holds mail i. list() must run first: STAT sets the number of
 * entries, LIST and UIDL fill in sizes and ids, then each mail's header is read and its read state
 * set. The later calls work on one entry by index and reuse what the entry already holds:
 * loadHeader, firstLines, loadToFile, loadAndStore and remove. collect() gathers one multi-line
 * answer for all of them, and failed() turns a transport error into Failed or Cancelled.
 * SessionHooks let the window stop the work, show progress and decide what happens after a header
 * failure.
 */
#include "receive/mailbox/mailbox_session.h"

#include <cstdio>

#include "base/system_error.h"
#include "base/text.h"
#include "maildriver/mime/header_text.h"
#include "receive/mailbox/mailbox_rules.h"
#include "receive/raw_mail_writer.h"

namespace ql::receive::mailbox {
namespace {

using frame::Status;

// More mails than any real mailbox holds: a server announcing more is not believed.
constexpr long kMaxMails = 200000;

// A "Status" value counts as read when it holds "RO" anywhere, so "RO" is read and "O" alone is
// not.
bool statusSaysRead(std::string_view statusValue) { return statusValue.find("RO") != std::string_view::npos; }

// "n value" lines of a LIST or UIDL answer.
template <typename Take>
void eachNumberedLine(const std::string& text, Take take) {
  // The text is split at LF and a trailing CR is dropped, so CR LF and bare LF both work. A line
  // without a blank, such as a lone ".", is skipped, as is one whose first word toInt does not
  // read as 1 or more. The value after the blank is trimmed, so "3 1200\r" calls take(3, "1200").
  for (std::string line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const long long n = toInt(line.substr(0, blank), -1);
    if (n >= 1) take(static_cast<long>(n), trim(line.substr(blank + 1)));
  }
}

}  // namespace

// Loading outranks the rest; otherwise read and deleted combine into the four other values. The
// window uses these numbers as the state text index and the image index.
MailState MailEntry::state() const {
  if (loading) return MailState::Loading;
  if (read) return deleted ? MailState::ReadDeleted : MailState::Read;
  return deleted ? MailState::UnreadDeleted : MailState::Unread;
}

MailboxSession::MailboxSession(transport::PopClient& pop, SessionHooks hooks) : pop_(pop), hooks_(std::move(hooks)) {}

// Takes the transport's error text. The result is Cancelled when the window's stop hook or the
// client's cancel flag says so, else Failed. The stop hook may let pending messages through before
// it answers.
Status MailboxSession::failed(std::string& error) {
  error = pop_.errorText();
  return hooks_.stop() || pop_.cancelFlag().isSet() ? Status::Cancelled : Status::Failed;
}

// Reads until the client reports the end (0) or a failure (below 0). Past kMaxHeaderTextBytes
// nothing more is kept, but reading goes on so the whole answer is consumed and the next command
// starts in step. The kept text can pass the limit by less than one chunk.
Status MailboxSession::collect(std::string& text) {
  char chunk[8192];
  for (;;) {
    const long got = pop_.read(chunk, sizeof chunk);
    if (got < 0) return Status::Failed;
    if (got == 0) return Status::Done;
    if (text.size() < mail::kMaxHeaderTextBytes) text.append(chunk, static_cast<std::size_t>(got));
  }
}

// n is set to 0 first, so a failed STAT leaves it 0. A negative count, or one above kMaxMails, is
// treated as an empty mailbox and still gives Done.
Status MailboxSession::count(long& n) {
  n = 0;
  if (!pop_.messageCount(n)) return Status::Failed;
  if (n < 0 || n > kMaxMails) n = 0;
  return Status::Done;
}

// Line ends are made CR LF, then the text is cut after the first empty line, keeping one CR LF:
// "A: 1\r\n\r\nbody" becomes "A: 1\r\n". Text with no empty line gets a closing CR LF if it lacks
// one. Subject, From and Date are then read from the prepared header.
void MailboxSession::takeHeader(MailEntry& m, const std::string& raw) {
  std::string normalized;
  LineEndNormalizer ends;
  ends.feed(raw, normalized);
  ends.finish(normalized);
  if (auto end = normalized.find("\r\n\r\n"); end != std::string::npos) normalized.resize(end + 2);
  else if (normalized.size() < 2 || normalized.compare(normalized.size() - 2, 2, "\r\n") != 0) normalized += "\r\n";
  m.header = mail::prepareHeaderText(normalized);
  m.headerLoaded = true;
  m.subject = mail::headerValue(m.header, "Subject");
  m.from = mail::headerValue(m.header, "From");
  m.date = mail::headerValue(m.header, "Date");
}

Status MailboxSession::list(const transport::SeenMailRegister& seen) {
  long n = 0;
  if (count(n) != Status::Done) return Status::Failed;
  // Entries are rebuilt on every call and numbered 1 to n, so entry i-1 is mail i. Callers index
  // by number minus one on that rule.
  entries_.assign(static_cast<std::size_t>(n), MailEntry{});
  for (long i = 1; i <= n; ++i) entries_[static_cast<std::size_t>(i - 1)].number = i;
  if (n == 0) return Status::Done;

  // Sizes and ids of all mails, one command each.
  std::string text;
  // A LIST line for a number above n is ignored, and mails the answer leaves out keep size -1. If
  // LIST fails while the connection stands and no stop was asked, the listing goes on without
  // sizes.
  if (pop_.command("LIST") && collect(text) == Status::Done)
    eachNumberedLine(text, [&](long i, const std::string& v) {
      if (i <= n) entries_[static_cast<std::size_t>(i - 1)].size = toInt(v, -1);
    });
  else if (!pop_.isConnected() || hooks_.stop()) return hooks_.stop() ? Status::Cancelled : Status::Failed;
  text.clear();
  // Empty ids and ids longer than kMaxUniqueIdLength are not kept. A failed UIDL on a standing
  // connection clears idsOffered_, and the read state then comes from each header's "Status".
  if (pop_.command("UIDL") && collect(text) == Status::Done)
    eachNumberedLine(text, [&](long i, const std::string& v) {
      if (i <= n && !v.empty() && v.size() <= transport::kMaxUniqueIdLength) entries_[static_cast<std::size_t>(i - 1)].uid = v;
    });
  else if (!pop_.isConnected() || hooks_.stop()) return hooks_.stop() ? Status::Cancelled : Status::Failed;
  else idsOffered_ = false;

  for (long i = 1; i <= n; ++i) {
    // The stop hook is asked before each mail, so after a cancel the remaining mails keep only
    // their number, size and id.
    if (hooks_.stop()) return Status::Cancelled;
    MailEntry& m = entries_[static_cast<std::size_t>(i - 1)];
    hooks_.status("Lese Infos zu Mail " + std::to_string(i) + "\\" + std::to_string(n));
    std::string raw;
    if (pop_.startHeader(i) && collect(raw) == Status::Done) {
      takeHeader(m, raw);
      // Without an id from UIDL, the header's X-UIDL is used as the id.
      if (m.uid.empty()) m.uid = mail::headerValue(m.header, "X-UIDL");
    } else {
      // On a header failure, a stop or cancel gives Cancelled and a lost connection gives Failed.
      // Otherwise headerFailed decides; true goes on with this entry's header left empty.
      if (hooks_.stop() || pop_.cancelFlag().isSet()) return Status::Cancelled;
      if (!pop_.isConnected()) return Status::Failed;
      if (!hooks_.headerFailed(i, pop_.errorText())) return Status::Cancelled;
    }
    // A known id is looked up in the register. With no id the Status header decides; after a
    // failed header read that header is empty, which gives unread.
    m.read = !m.uid.empty() ? seen.contains(m.uid) : statusSaysRead(mail::headerValue(m.header, "Status"));
  }
  return Status::Done;
}

Status MailboxSession::loadToFile(std::size_t index, const std::string& file, std::string& error) {
  // The writer receives the raw chunks, and the early failures discard it. A header not yet loaded
  // is taken from what the writer gathered, so a loaded mail also gets its subject, sender and
  // date.
  MailEntry& m = entries_.at(index);
  RawMailWriter writer;
  if (!writer.open(file)) {
    error = lastFileErrorText() + ", " + file;
    return Status::Failed;
  }
  std::int64_t total = 0;
  if (!pop_.startMessage(m.number, total)) {
    writer.discard();
    return failed(error);
  }
  char chunk[16384];
  for (;;) {
    // Stop is checked before every read, so a cancel takes effect between chunks.
    if (hooks_.stop()) {
      pop_.cancel();  // the rest of the transfer is abandoned; the client catches up later
      writer.discard();
      return Status::Cancelled;
    }
    const long got = pop_.read(chunk, sizeof chunk);
    if (got < 0) {
      writer.discard();
      return failed(error);
    }
    if (got == 0) break;
    if (!writer.write(std::string_view(chunk, static_cast<std::size_t>(got)))) {
      writer.discard();
      error = lastFileErrorText() + ", " + file;
      return Status::Failed;
    }
  }
  if (!writer.finish()) {
    error = lastFileErrorText() + ", " + file;
    return Status::Failed;
  }
  if (!m.headerLoaded && writer.header().complete()) takeHeader(m, writer.header().header());
  return Status::Done;
}

Status MailboxSession::loadAndStore(std::size_t index, const std::string& file, bool andDelete,
                                    const std::function<bool(const std::string&)>& store, std::string& error,
                                    bool& deleteFailed) {
  deleteFailed = false;
  MailEntry& m = entries_.at(index);
  // loading is set only around the transfer. A store that returns false gives Skipped, leaves read
  // and flags as they were, does not delete, and leaves the file to the caller. After a store the
  // entry is read and flagged 32. A failed DELE still gives Done and shows only through
  // deleteFailed and error.
  m.loading = true;
  const Status loaded = loadToFile(index, file, error);
  m.loading = false;
  if (loaded != Status::Done) return loaded;
  if (!store(file)) return Status::Skipped;
  m.read = true;
  m.flags |= kFlagStored;
  if (andDelete) {
    if (remove(index, error) != Status::Done) deleteFailed = true;
  }
  return Status::Done;
}

Status MailboxSession::remove(std::size_t index, std::string& error) {
  // deletedCount_ counts each successful DELE of the connection; the window uses it to enable the
  // undo entry.
  MailEntry& m = entries_.at(index);
  if (!pop_.deleteMessage(m.number)) return failed(error);
  m.deleted = true;
  m.flags |= kFlagDeleted;
  ++deletedCount_;
  return Status::Done;
}

Status MailboxSession::undoDeletions(std::string& error) {
  // RSET takes back every deletion of the connection, so every entry loses its deleted mark and
  // flag 64, not only the entries of the last action.
  if (!pop_.reset()) return failed(error);
  for (auto& m : entries_) {
    m.deleted = false;
    m.flags &= ~kFlagDeleted;
  }
  deletedCount_ = 0;
  return Status::Done;
}

Status MailboxSession::keepAlive() { return pop_.noop() ? Status::Done : Status::Failed; }

Status MailboxSession::loadHeader(std::size_t index, std::string& error) {
  MailEntry& m = entries_.at(index);
  if (m.headerLoaded) return Status::Done;
  std::string raw;
  if (!pop_.startHeader(m.number) || collect(raw) != Status::Done) return failed(error);
  takeHeader(m, raw);
  return Status::Done;
}

Status MailboxSession::firstLines(std::size_t index, int lines, std::string& error) {
  MailEntry& m = entries_.at(index);
  // A cached body with at least as many lines is reused. After a TOP of 20, asking for 10 sends
  // nothing, while asking for 30 sends "TOP n 30". A non-empty header from the answer replaces the
  // stored one, but subject, sender and date are not read again.
  if (m.cachedLines >= lines) return Status::Done;
  std::string raw;
  if (!pop_.command("TOP", std::to_string(m.number) + " " + std::to_string(lines)) || collect(raw) != Status::Done)
    return failed(error);
  TopAnswer a = splitTopAnswer(raw);
  if (!a.header.empty()) {
    m.header = a.header;
    m.headerLoaded = true;
  }
  m.firstLines = std::move(a.body);
  m.cachedLines = lines;
  return Status::Done;
}

}  // namespace ql::receive::mailbox
