#pragma once
// The stream under a mail protocol: a Winsock connection, switched to TLS from the start or after
// the protocol's STLS/STARTTLS.
#include <memory>
#include <string>

#include "transport/socket_stream_win.h"
#include "transport/tls_stream_win.h"

namespace ql::transport {

class SecureConnection : public ByteStream {
 public:
  // `secureErrorBase`: the protocol's numbers for secure-connection failures (26780, 27180).
  SecureConnection(int timeoutSeconds, int secureErrorBase) : socket_(timeoutSeconds), errorBase_(secureErrorBase) {}

  SocketStream& socket() { return socket_; }
  // Handshake and certificate check; from then on everything goes through TLS.
  StreamResult startTls(const std::string& serverName, const CancelFlag& cancel);
  bool secure() const { return tls_ != nullptr; }

  StreamResult read(std::span<char> buffer, const CancelFlag& cancel) override;
  StreamResult write(std::string_view data, const CancelFlag& cancel) override;
  void close() override;

 private:
  SocketStream socket_;
  std::unique_ptr<TlsStream> tls_;
  int errorBase_;
};

}  // namespace ql::transport
