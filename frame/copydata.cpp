/*
 * Encodes and decodes the NUL-terminated text of WM_COPYDATA payloads.
 */
#include "frame/copydata.h"

namespace ql::frame {

std::string copyDataBytes(std::string_view text) {
  std::string bytes(text);
  bytes += '\0';
  auto n = static_cast<long long>(bytes.size());
  // Signed, so short texts do not wrap. Example: 19 characters plus NUL make 20 bytes, and another
  // NUL makes 21.
  if ((n - 20) % 32 == 0) bytes += '\0';
  return bytes;
}

std::string copyDataText(const char* data, std::size_t size) {
  if (!data) return {};
  std::string_view bytes(data, size);
  // With no NUL, all `size` bytes are taken.
  return std::string(bytes.substr(0, bytes.find('\0')));
}

}  // namespace ql::frame
