// Fuzzes the naming of attachment files: part names from Content-Type and Content-Disposition
// values, cleaning, embedded-mail names and unique names near the path limit. Every name must
// be usable on Windows: not empty, no forbidden character, no device name, 230 characters at
// most, and within the path limit together with its folder.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/text.h"
#include "maildriver/attachment_names.h"

namespace {

void checkName(std::string_view name) {
  if (name.empty() || name.size() > 230) __builtin_trap();
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || std::string_view("\"\\/:*?<>|,").find(c) != std::string_view::npos)
      __builtin_trap();
  std::string_view first = name.substr(0, name.find('.'));
  while (!first.empty() && (first.back() == ' ' || first.back() == '.')) first.remove_suffix(1);
  const std::string lower = ql::toLowerAnsi(first);
  static const std::set<std::string> devices = {"con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4",
                                                "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                                "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9",
                                                "com\xb9", "com\xb2", "com\xb3", "lpt\xb9", "lpt\xb2", "lpt\xb3"};
  if (devices.count(lower)) __builtin_trap();
  // "." and ".." name folders, not files
  if (name.find_first_not_of(". ") == std::string_view::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: length of the attachments folder; the rest: type, parameters, disposition and
  // description, separated by NUL.
  const std::string dir = std::string(data[0], 'd') + "/";
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string fields[5];
  for (int i = 0; i < 5; ++i) {
    auto cut = rest.find('\0');
    fields[i] = std::string(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  ql::mail::ContentInfo info;
  info.type = fields[0];
  info.subtype = fields[1];
  info.parameters = fields[2];
  info.disposition = fields[3];
  info.description = fields[4];

  const std::string cleaned = ql::mail::cleanFileName(fields[2]);
  checkName(cleaned);
  const ql::mail::PartName part = ql::mail::partFileName(info);
  checkName(part.name);
  checkName(ql::mail::embeddedMailName("From: " + fields[3] + "\r\nSubject: " + fields[4] + "\r\n"));

  // Three files of the same name: each takes another; all fit the path limit unless the folder
  // leaves no room for a character, "-N" and a dot with one character of the extension.
  std::set<std::string> taken;
  auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
  ql::mail::UniqueNames names(dir, exists);
  for (int i = 0; i < 3; ++i) {
    ql::mail::UniqueName u = names.take(part.name);
    if (u.name.empty() || taken.count(dir + u.name)) __builtin_trap();
    if (dir.size() + 5 < 259 && dir.size() + u.name.size() > 259) __builtin_trap();
    taken.insert(dir + u.name);
  }
  return 0;
}
