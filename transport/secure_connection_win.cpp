#include "transport/secure_connection_win.h"

namespace ql::transport {

StreamResult SecureConnection::startTls(const std::string& serverName, const CancelFlag& cancel) {
  tls_ = std::make_unique<TlsStream>(socket_, errorBase_);
  auto r = tls_->handshake(serverName, cancel);
  if (r.status != StreamStatus::Ok) {
    tls_.reset();
    socket_.close();  // never fall back to plain text after a failed handshake
  }
  return r;
}

StreamResult SecureConnection::read(std::span<char> buffer, const CancelFlag& cancel) {
  return tls_ ? tls_->read(buffer, cancel) : socket_.read(buffer, cancel);
}

StreamResult SecureConnection::write(std::string_view data, const CancelFlag& cancel) {
  return tls_ ? tls_->write(data, cancel) : socket_.write(data, cancel);
}

void SecureConnection::close() {
  if (tls_) tls_->close();
  tls_.reset();
  socket_.close();
}

}  // namespace ql::transport
