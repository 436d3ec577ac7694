// The mailbox cutter over arbitrary bytes: fed whole and in pieces it gives the same mails, every
// mail is made of whole CR LF lines, and no line of a mail is a separator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "importer/mailbox_cutter.h"

using ql::importer::MailboxCutter;
using ql::importer::SeparatorRule;

static std::vector<std::string> cut(std::string_view source, SeparatorRule rule, bool anyLineEnd, size_t piece) {
  std::vector<std::string> mails;
  MailboxCutter cutter(rule, anyLineEnd, source.size(), [&](const std::string& mail, std::uint64_t consumed) {
    if (consumed > source.size()) std::abort();
    mails.push_back(mail);
    return true;
  });
  for (size_t i = 0; i < source.size(); i += piece) cutter.feed(source.substr(i, piece));
  cutter.finish();
  return mails;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  SeparatorRule rule = data[0] & 1 ? SeparatorRule::Netscape : SeparatorRule::Unix;
  bool anyLineEnd = (data[0] & 2) != 0;
  size_t piece = 1 + (data[0] >> 2);
  std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> whole = cut(source, rule, anyLineEnd, source.size() + 1);
  if (cut(source, rule, anyLineEnd, piece) != whole) std::abort();
  if (whole.empty()) std::abort();
  for (const std::string& mail : whole) {
    size_t start = 0;
    while (start < mail.size()) {
      size_t end = mail.find("\r\n", start);
      if (end == std::string::npos) std::abort();
      std::string_view line(mail.data() + start, end - start);
      if (ql::importer::isSeparator(line, rule)) std::abort();
      if (anyLineEnd && line.find_first_of("\r\n") != std::string_view::npos) std::abort();
      start = end + 2;
    }
  }
  return 0;
}
