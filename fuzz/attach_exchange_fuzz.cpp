// The exchange file as the main program leaves it: read, its attachment lines taken, and written
// back as "&OK" writes it; what is written reads back to no more entries than were written.
// fuzz-also: frame/message_table.cpp maildriver/mailfile/info_block.cpp
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "attach/exchange_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql::attach;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto in = parseExchangeFile(bytes);
  if (!in) return 0;
  auto facts = [](const std::string& p) { return FileFacts{p.size() % 2 == 0, p.size()}; };
  auto found = attachmentsOfInfo(in->info, facts);
  if (found.list.size() > kMaxAttachments) __builtin_trap();
  auto shortPath = [](const std::string& p) { return p.size() % 3 == 0 ? std::string() : p.substr(0, 8); };
  const std::string out = exchangeFileOnOk(in->info, found.list.entries(), shortPath, found.zipName);
  const std::string count = std::to_string(found.list.size());
  if (out.compare(0, count.size(), count) != 0 || out[count.size()] != '\0' || out.back() != '\0') __builtin_trap();
  const std::string info = out.substr(count.size() + 1, out.size() - count.size() - 2);
  if (info.find('\0') != std::string::npos && in->info.find('\0') == std::string::npos) __builtin_trap();
  if (attachmentsOfInfo(info, facts).list.size() > found.list.size()) __builtin_trap();
  if (found.zipName && !isValidArchiveName(archiveNameToWrite(*found.zipName))) __builtin_trap();
  return 0;
}
