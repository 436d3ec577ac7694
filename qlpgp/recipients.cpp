/*
 * Builds an ordered list of (display name, address) pairs from tab-separated text or from a file
 * of fixed-width records. It also finds a name by address and joins all addresses into one text.
 * Both parsers append through add, so entries build up across calls in the order they are read.
 * Duplicates are kept, and findUser returns the first match.
 */
#include "qlpgp/recipients.h"

#include "base/text.h"
#include "qlpgp/plugin_texts.h"

namespace ql::qlpgp {

namespace {

// Trims trailing spaces only, not tabs or NULs. For example, "Bob   " becomes "Bob", and an empty
// or all-blank view gives an empty string through the npos branch.
std::string stripTrailingBlanks(std::string_view s) {
  auto end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

}  // namespace

void Recipients::listParse(std::string_view text) {
  std::vector<std::string> fields = split(text, '\t');
  // Steps over the fields in pairs, so an odd last field is ignored. For example, "A\ta@x\tB" adds
  // only A.
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    // Skips the whole pair if either field is empty, so "\tx@y" adds nothing.
    if (fields[i].empty() || fields[i + 1].empty()) continue;
    add(fields[i], fields[i + 1]);
  }
}

bool Recipients::listRead(const std::string& path, std::string& errorText, const FileReader& reader) {
  FileReadResult r = reader(path);
  if (!r.ok) {
    // The reason is the path, then either the plug-in's not-found text or the reader's own error
    // text.
    errorText = path + ", " + (r.notFound ? pluginText(5) : r.errorText);
    return false;
  }
  listReadBytes(r.bytes);
  return true;
}

void Recipients::listReadBytes(std::string_view bytes) {
  // Reads only whole records, so an empty file gives no entries. For example, 600 bytes reads the
  // records at 0 and 256 and drops the last 88 bytes.
  for (std::size_t at = 0; at + kRecipientRecordSize <= bytes.size(); at += kRecipientRecordSize) {
    std::string_view record = bytes.substr(at, kRecipientRecordSize);
    std::string user = stripTrailingBlanks(record.substr(kRecipientUserOffset, kRecipientUserWidth));
    std::string address = stripTrailingBlanks(record.substr(kRecipientAddressOffset, kRecipientAddressWidth));
    // NUL padding ends a text as well as blanks do
    user = stripTrailingBlanks(user.substr(0, user.find('\0')));
    address = stripTrailingBlanks(address.substr(0, address.find('\0')));
    // A record without an address is skipped, but an empty user is kept.
    if (address.empty()) continue;
    add(std::move(user), std::move(address));
  }
}

std::string Recipients::findUser(std::string_view address) const {
  // Compares with equalsNoCase, so the first entry in list order wins.
  for (const Entry& e : entries_)
    if (equalsNoCase(e.address, address)) return e.user;
  return {};
}

std::string Recipients::list() const {
  std::string s;
  // Every address ends with CR LF, including the last one; an empty list gives an empty string.
  for (const Entry& e : entries_) s += e.address + "\r\n";
  return s;
}

}  // namespace ql::qlpgp
