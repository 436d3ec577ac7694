// Seen-mail register files as found on disk: every id read must be found again, whole.
#include <cstddef>
#include <cstdint>
#include <string>

#include "transport/seen_mail_register.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql::transport;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  SeenMailRegister reg;
  reg.load("x.uid", [&](const std::string&) {
    ql::FileReadResult r;
    r.ok = true;
    r.bytes = bytes;
    return r;
  });
  const std::string& text = reg.text();
  std::size_t pos = 0;
  while (pos < text.size()) {  // "CR LF id" all through
    if (text.compare(pos, 2, "\r\n") != 0) __builtin_trap();
    auto end = text.find("\r\n", pos + 2);
    const std::string id = text.substr(pos + 2, end == std::string::npos ? std::string::npos : end - pos - 2);
    if (id.empty() || !reg.contains(id)) __builtin_trap();
    pos = end == std::string::npos ? text.size() : end;
  }
  if (reg.changed()) __builtin_trap();
  return 0;
}
