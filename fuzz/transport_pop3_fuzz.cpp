// A POP3 server's bytes, whatever they are, through a whole session of the engine: status lines,
// multi-line answers, header values and a streamed mail. The first byte picks the line mode and
// how the bytes are cut into reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/piecewise_stream.h"
#include "transport/pop_client.h"

namespace {

using namespace ql::transport;

using FuzzStream = ql::fuzz::PiecewiseStream;

class CheckingSink : public MessageSink {
 public:
  explicit CheckingSink(bool crlf) : crlf_(crlf) {}
  bool write(std::string_view chunk, std::string&) override {
    if (chunk.empty() || chunk.size() > 64) __builtin_trap();  // chunks as asked, never empty
    for (char c : chunk) {
      if (crlf_ && c == '\n' && last_ != '\r') __builtin_trap();  // CR LF mode: every LF after a CR
      last_ = c;
    }
    return true;
  }

 private:
  bool crlf_;
  char last_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto mode = static_cast<LineMode>(data[0] % 3);
  const std::size_t piece = 1 + (data[0] >> 2) % 16;
  FuzzStream stream(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), piece == 16 ? 8192 : piece);
  PopLimits limits;
  limits.maxReplyLine = 512;
  limits.maxDataLine = 2048;
  limits.maxCollected = 4096;
  PopClient pop(stream, limits);
  if (pop.open()) {
    pop.login(data[0] & 0x80, "anna", "geheim");
    pop.setLineMode(mode);
    long count = 0;
    pop.messageCount(count);
    std::string id, value;
    pop.messageId(1, id);
    pop.headerValue(1, "Subject", value);
    CheckingSink sink(mode == LineMode::CrLf);
    pop.retrieve(1, sink, 64);
    if (pop.command("TOP", "1 5") && pop.setMultiLine()) {
      char buf[7];
      while (pop.read(buf, sizeof buf) > 0) {
      }
    }
    pop.deleteMessage(1);
    pop.reset();
  }
  pop.errorText();
  pop.disconnect();
  return 0;
}
