#pragma once
// The mails of one POP3 connection as the mailbox manager shows them. What the server says of a
// mail (size, unique id, header, the first lines) is asked once and kept in its entry; listing n
// mails costs STAT, LIST, UIDL and one "TOP n 0" each. Deletions are only marked on the server
// (DELE) and committed by its QUIT; a mail is deleted only after it was stored.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/status.h"
#include "transport/pop_client.h"
#include "transport/seen_mail_register.h"

namespace ql::receive::mailbox {

enum class MailState { Unread = 0, UnreadDeleted = 1, Read = 2, ReadDeleted = 3, Loading = 4 };

struct MailEntry {
  long number = 0;
  std::int64_t size = -1;  // -1: not known
  std::string uid;         // empty: not known
  std::string subject, from, date;  // decoded header values; empty when missing
  std::string header;               // unfolded and decoded
  bool headerLoaded = false;
  std::string firstLines;  // body text of the last TOP
  int cachedLines = 0;     // lines asked for with that TOP
  bool read = false;
  bool deleted = false;
  bool loading = false;
  int flags = 0;  // 32 stored in the client, 64 deleted on the server

  MailState state() const;
};

inline constexpr int kFlagStored = 32;
inline constexpr int kFlagDeleted = 64;

// What the session needs from the window while it works.
struct SessionHooks {
  std::function<bool()> stop = [] { return false; };           // lets messages through; true: stop
  std::function<void(const std::string&)> status = [](const std::string&) {};  // progress text
  // A mail's header could not be read while listing: true goes on, false stops the listing.
  std::function<bool(long number, const std::string& error)> headerFailed = [](long, const std::string&) { return true; };
};

class MailboxSession {
 public:
  MailboxSession(transport::PopClient& pop, SessionHooks hooks);

  // The server's mail count (STAT).
  frame::Status count(long& n);
  // Entries for every mail with size, id, sender, subject and date; the read state from the
  // register (or the "Status" header when the server gives no ids). Cancelled or failed: the
  // mails not yet listed keep what is known.
  frame::Status list(const transport::SeenMailRegister& seen);

  std::vector<MailEntry>& entries() { return entries_; }
  const std::vector<MailEntry>& entries() const { return entries_; }
  int deletedCount() const { return deletedCount_; }
  bool idsOffered() const { return idsOffered_; }

  // The mail into `file`, CR LF line ends; the file is removed unless the mail is whole.
  frame::Status loadToFile(std::size_t index, const std::string& file, std::string& error);
  // Loads the mail, hands the file to `store` (true: stored) and only then, if `andDelete`,
  // deletes it on the server. `deleteFailed` tells a stored mail whose DELE failed.
  frame::Status loadAndStore(std::size_t index, const std::string& file, bool andDelete,
                             const std::function<bool(const std::string& file)>& store, std::string& error,
                             bool& deleteFailed);
  frame::Status remove(std::size_t index, std::string& error);  // DELE
  // RSET: every deletion of this connection taken back.
  frame::Status undoDeletions(std::string& error);
  frame::Status keepAlive();  // NOOP
  frame::Status loadHeader(std::size_t index, std::string& error);
  // The first `lines` lines of the body (TOP), from the cache when it holds as many.
  frame::Status firstLines(std::size_t index, int lines, std::string& error);

 private:
  frame::Status failed(std::string& error);
  frame::Status collect(std::string& text);
  void takeHeader(MailEntry& m, const std::string& raw);

  transport::PopClient& pop_;
  SessionHooks hooks_;
  std::vector<MailEntry> entries_;
  int deletedCount_ = 0;
  bool idsOffered_ = true;
};

}  // namespace ql::receive::mailbox
