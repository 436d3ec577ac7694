// "NETSTAT.DAT" as found on disk: records read, counted into and written back byte for byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transport/net_stat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql::transport;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto records = parseNetStat(bytes);
  const std::size_t whole = size / kNetStatRecordSize * kNetStatRecordSize;
  if (serializeNetStat(records) != bytes.substr(0, whole)) __builtin_trap();  // lossless round trip
  addNetStat(records, 20261212, "Gesch\xE4" "ftlich", NetStatCount::Received, size % 40000);
  if (records.size() < whole / kNetStatRecordSize) __builtin_trap();
  return 0;
}
