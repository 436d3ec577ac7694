// The folder-file reader over arbitrary bytes: opening and extracting every message ends, never
// reads beyond the file, and never gives a message longer than the file or a failed one with text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "importer/dbx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file(reinterpret_cast<const char*>(data), size);
  ql::importer::DbxReader reader(ql::importer::bytesSource(file));
  if (!reader.open()) {
    if (reader.errorText().empty()) std::abort();
    return 0;
  }
  if (reader.messageCount() > size / 12) std::abort();
  for (std::size_t n = 0; n < reader.messageCount(); ++n) {
    std::string message;
    bool ok = reader.extract(n, message);
    if (message.size() > size) std::abort();
    if (!ok && (!message.empty() || reader.errorText().empty())) std::abort();
  }
  return 0;
}
