// Fuzzes the driver's MIME library with raw messages: structure pass, headers, texts and the
// streaming decoders of every part.
#include <cstddef>
#include <cstdint>
#include <string>

#include "maildriver/mime/mime_message.h"

namespace {

class DiscardSink final : public ql::mail::ByteSink {
 public:
  void write(std::string_view bytes) override { total += bytes.size(); }
  std::size_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ql::mail::MimeMessage msg;
  msg.importBytes(std::string(reinterpret_cast<const char*>(data), size));
  for (int i = 0; i < msg.partCount(); ++i) {
    if (!msg.selectPart(i)) __builtin_trap();
    const auto& p = msg.part(i);
    if (p.bodyStart > p.bodyEnd || p.bodyEnd > size) __builtin_trap();
    for (const auto& f : msg.headers()) (void)msg.header(f.name);
    auto text = msg.text();
    if (!text || static_cast<std::int64_t>(text->size()) > msg.contentLength()) __builtin_trap();
    DiscardSink sink;
    if (!msg.extractTo(sink)) __builtin_trap();
  }
  return 0;
}
