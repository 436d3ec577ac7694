// An SMTP server's bytes, whatever they are, through a whole session of the engine: greeting,
// EHLO and its extensions, every AUTH mechanism, DSN, a mail with dot-stuffing, RSET and QUIT.
// The first byte picks the mechanism and how the bytes are cut into reads; what the engine
// writes never holds a CR or LF outside a CR LF pair.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/piecewise_stream.h"
#include "transport/smtp_client.h"

namespace {

using namespace ql::transport;

class FuzzStream : public ql::fuzz::PiecewiseStream {
 public:
  using PiecewiseStream::PiecewiseStream;
  StreamResult write(std::string_view d, const CancelFlag&) override {
    if (d.empty()) __builtin_trap();
    for (std::size_t i = 0; i < d.size(); ++i)
      if ((d[i] == '\n') != (i > 0 && d[i - 1] == '\r' && d[i] == '\n') ||
          (d[i] == '\r' && (i + 1 == d.size() || d[i + 1] != '\n')))
        __builtin_trap();
    return StreamResult::ok(d.size());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto mechanism = static_cast<SmtpAuthMechanism>(data[0] % 4);
  const std::size_t piece = 1 + (data[0] >> 2) % 16;
  FuzzStream stream(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), piece == 16 ? 8192 : piece);
  SmtpLimits limits;
  limits.maxReplyLine = 512;
  limits.maxReplyLines = 50;
  limits.maxSendBuffer = 64;
  SmtpClient smtp(stream, limits);
  if (smtp.open() && smtp.hello(data[0] & 0x80, "client.test")) {
    unsigned bits = 0;
    smtp.extendedOptions(bits);
    smtp.authenticate("anna", "geheim", mechanism);
    smtp.setDeliveryOptions(kSmtpNotifyAll);
    if (smtp.beginMessage("a@x.test")) {
      smtp.addRecipient("b@x.test");
      const std::string_view mail = "Subject: x\r\n\r\n.\r\n..dot\nlone\rcr\r\nend";
      smtp.write(mail.data(), mail.size());
      smtp.endMessage();
    }
    smtp.reset();
  }
  smtp.errorText();
  smtp.disconnect();
  return 0;
}
