#pragma once
// `clsRecipients`: display names and mail addresses of an encryption's recipients.
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace ql::qlpgp {

// A record of the recipient file the main program writes (the send queue's recipient record):
// the user at 42 (96 characters) and the address at 138 (118), blank-padded ANSI.
inline constexpr std::size_t kRecipientRecordSize = 256;
inline constexpr std::size_t kRecipientUserOffset = 42;
inline constexpr std::size_t kRecipientUserWidth = 96;
inline constexpr std::size_t kRecipientAddressOffset = 138;
inline constexpr std::size_t kRecipientAddressWidth = 118;

class Recipients {
 public:
  // Pairs "user TAB address TAB user TAB address ..."; a pair with an empty field is skipped.
  void listParse(std::string_view text);
  // Every whole 256-byte record of the file; false (and the reason) when it cannot be read.
  bool listRead(const std::string& path, std::string& errorText, const FileReader& reader = readWholeFile);
  void listReadBytes(std::string_view bytes);

  // The display name of the first recipient with that address (either case); empty if none.
  std::string findUser(std::string_view address) const;
  const std::string& mail(std::size_t i) const { return entries_[i].address; }
  const std::string& user(std::size_t i) const { return entries_[i].user; }
  std::size_t count() const { return entries_.size(); }
  // All addresses, each followed by CR LF.
  std::string list() const;
  void add(std::string user, std::string address) { entries_.push_back({std::move(user), std::move(address)}); }

 private:
  struct Entry {
    std::string user;
    std::string address;
  };
  std::vector<Entry> entries_;
};

}  // namespace ql::qlpgp
