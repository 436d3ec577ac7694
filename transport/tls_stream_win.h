#pragma once
// TLS over another stream, through SChannel. The server's certificate is checked here, chain and
// host name, because the handshake alone does not do it everywhere (Wine does not).
#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <string>

#include "transport/byte_stream.h"

namespace ql::transport {

// Why a secure connection failed; the protocols number these from their own base
// (POP3 26781.., SMTP 27181..).
enum class SecureFailure { Handshake = 1, Untrusted = 2, WrongName = 3, Channel = 4 };

class TlsStream : public ByteStream {
 public:
  // `errorBase` + failure kind is the error number reported.
  TlsStream(ByteStream& transport, int errorBase) : transport_(transport), errorBase_(errorBase) {}
  ~TlsStream() override;
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // Handshake and certificate check for `serverName` (the name the user gave).
  StreamResult handshake(const std::string& serverName, const CancelFlag& cancel);

  StreamResult read(std::span<char> buffer, const CancelFlag& cancel) override;
  StreamResult write(std::string_view data, const CancelFlag& cancel) override;
  void close() override;

 private:
  StreamResult fail(SecureFailure kind, const std::string& text, long status = 0) const;
  StreamResult verifyServer(const std::string& serverName) const;
  StreamResult readMore(const CancelFlag& cancel);
  StreamResult sendToken(SecBuffer& token, const CancelFlag& cancel);
  void release();

  ByteStream& transport_;
  int errorBase_;
  CredHandle cred_{};
  CtxtHandle ctx_{};
  bool haveCred_ = false, haveCtx_ = false, open_ = false;
  SecPkgContext_StreamSizes sizes_{};
  std::string incoming_;  // received, not yet decrypted
  std::string plain_;     // decrypted, not yet handed out
};

// Secure connection failures as the mail protocols report them.
std::string secureFailureText(SecureFailure kind);

}  // namespace ql::transport
