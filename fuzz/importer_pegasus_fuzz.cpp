// The Pegasus folder cutter over arbitrary bytes: fed whole and in pieces it gives the same
// mails, no mail holds the separator, every line end is CR LF, the bytes consumed never pass
// the file's size, and the folder name never passes its 32 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "importer/pegasus_cutter.h"
#include "importer/program_folders.h"

using ql::importer::PegasusCutter;

static std::vector<std::string> cut(std::string_view source, size_t piece) {
  std::vector<std::string> mails;
  std::uint64_t last = 0;
  PegasusCutter cutter(source.size(), [&](const std::string& mail, std::uint64_t consumed) {
    if (consumed > source.size() || consumed < last) std::abort();
    last = consumed;
    mails.push_back(mail);
    return true;
  });
  for (size_t i = 0; i < source.size(); i += piece) cutter.feed(source.substr(i, piece));
  cutter.finish();
  return mails;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0];
  std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> whole = cut(source, source.size() + 1);
  if (cut(source, piece) != whole) std::abort();
  if (source.size() <= ql::importer::kPegasusHeaderSize && !whole.empty()) std::abort();
  for (const std::string& mail : whole) {
    if (mail.find(ql::importer::kPegasusSeparator) != std::string::npos) std::abort();
    for (size_t i = 0; i < mail.size(); ++i) {
      if (mail[i] == '\r' && (i + 1 == mail.size() || mail[i + 1] != '\n')) std::abort();
      if (mail[i] == '\n' && (i == 0 || mail[i - 1] != '\r')) std::abort();
    }
  }
  const std::string name = ql::importer::pegasusFolderName(source);
  if (name.size() > 32 || name.find('\0') != std::string::npos) std::abort();
  return 0;
}
