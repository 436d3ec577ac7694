#include "transport/ras_connections.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "transport/connection_order.h"

namespace ql::transport {
namespace {

void setRecordSize(std::vector<std::uint8_t>& buffer, unsigned size) {
  const std::uint32_t value = size;
  std::memcpy(buffer.data(), &value, sizeof value);
}

}  // namespace

std::vector<std::string> enumerateRasConnections(const RasEnumFunction& enumerate, std::size_t nameOffset) {
  unsigned recordSize = 0;
  unsigned long needed = 0, count = 0;
  for (unsigned size : kRasConnRecordSizes) {
    std::vector<std::uint8_t> one(size);
    setRecordSize(one, size);
    unsigned long bytes = size;
    count = 0;
    unsigned rc = enumerate(one.data(), &bytes, &count);
    if (rc == kRasErrorInvalidSize || rc == kRasErrorBufferInvalid) continue;
    recordSize = size;
    needed = bytes;
    break;
  }
  if (recordSize == 0 || count == 0) return {};

  // A buffer for all of them; the count may have grown since, so take the larger size.
  unsigned long bytes = std::max<unsigned long>(needed, count * recordSize);
  bytes = (bytes + recordSize - 1) / recordSize * recordSize;
  std::vector<std::uint8_t> all(bytes);
  setRecordSize(all, recordSize);
  if (enumerate(all.data(), &bytes, &count) != 0) return {};

  const std::size_t nameLength = recordSize == 32 ? 21 : 257;
  std::vector<std::string> names;
  for (unsigned long i = 0; i < count && (i + 1) * recordSize <= all.size(); ++i) {
    if (nameOffset >= recordSize) break;
    const char* name = reinterpret_cast<const char*>(all.data() + i * recordSize + nameOffset);
    const std::size_t room = std::min<std::size_t>(nameLength, recordSize - nameOffset);
    names.emplace_back(name, strnlen(name, room));
  }
  return names;
}

}  // namespace ql::transport
