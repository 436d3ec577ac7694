/*
 * Runs TLS through SChannel over a wrapped ByteStream. handshake() acquires client credentials,
 * loops InitializeSecurityContext while exchanging tokens over the transport, then checks the
 * server certificate itself and queries record sizes before marking the stream open. read()
 * decrypts records from incoming_ into plain_ and hands plain bytes out, while write() encrypts in
 * chunks of at most the maximum message size. Bytes received past one record or handshake step
 * stay in incoming_ for the next call. close() sends close_notify, and release() frees the handles
 * and both buffers.
 */
#include "transport/tls_stream_win.h"

#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/ansi.h"

namespace ql::transport {
namespace {

// Manual credential validation leaves the certificate check to verifyServer; with ALLOCATE_MEMORY
// SChannel allocates output tokens, which sendToken or the error paths free with
// FreeContextBuffer.
constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_MANUAL_CRED_VALIDATION;
// Limits how much unconsumed handshake data incoming_ may collect while the server's message stays
// incomplete.
constexpr std::size_t kMaxHandshakeBytes = 256 * 1024;  // a server that sends more is not talking TLS

std::wstring wide(const std::string& ansi) {
  // The first call asks for the length including the terminator; if it fails, n is 0, the string
  // holds one null and ends up empty.
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, out.data(), n);
  // Drops the terminator the conversion wrote into the string.
  out.resize(std::wcslen(out.c_str()));
  return out;
}

std::string hex(long status) {
  char buf[16];
  // Prints the status as eight hex digits, e.g. -2146893048 becomes 0x80090308.
  wsprintfA(buf, "0x%08lX", static_cast<unsigned long>(status));
  return buf;
}

}  // namespace

std::string secureFailureText(SecureFailure kind) {
  switch (kind) {
    case SecureFailure::Handshake: return utf8ToAnsi("Die sichere Verbindung konnte nicht ausgehandelt werden");
    case SecureFailure::Untrusted: return utf8ToAnsi("Dem Zertifikat des Servers wird nicht vertraut");
    case SecureFailure::WrongName: return utf8ToAnsi("Das Zertifikat des Servers gilt nicht für diesen Servernamen");
    case SecureFailure::Channel: return utf8ToAnsi("Fehler in der sicheren Verbindung");
  }
  // Reached only for a value outside the four kinds.
  return {};
}

TlsStream::~TlsStream() { release(); }

StreamResult TlsStream::fail(SecureFailure kind, const std::string& text, long status) const {
  // An empty text falls back to the kind's wording; the error number is errorBase_ plus the kind,
  // e.g. base 100 and Untrusted (2) give 102.
  std::string detail = text.empty() ? secureFailureText(kind) : text;
  if (status != 0) detail += " (" + hex(status) + ")";
  return StreamResult::failed(errorBase_ + static_cast<int>(kind), detail);
}

StreamResult TlsStream::readMore(const CancelFlag& cancel) {
  char buf[16384];
  auto r = transport_.read(buf, cancel);
  // Only a successful read is kept; any other result goes back unchanged.
  if (r.status == StreamStatus::Ok) incoming_.append(buf, r.bytes);
  return r;
}

StreamResult TlsStream::sendToken(SecBuffer& token, const CancelFlag& cancel) {
  // An empty token sends nothing and counts as success. Otherwise the SChannel buffer is freed
  // whether or not the write succeeded, and the pointer cleared so it is not freed twice.
  if (!token.pvBuffer || token.cbBuffer == 0) return StreamResult::ok(0);
  auto r = transport_.write(std::string_view(static_cast<const char*>(token.pvBuffer), token.cbBuffer), cancel);
  FreeContextBuffer(token.pvBuffer);
  token.pvBuffer = nullptr;
  return r;
}

StreamResult TlsStream::handshake(const std::string& serverName, const CancelFlag& cancel) {
  // Tears down any earlier session, including buffered bytes, so the object can be handshaken
  // again.
  release();
  SCHANNEL_CRED sc{};
  sc.dwVersion = SCHANNEL_CRED_VERSION;
  // No default client certificate is offered, and SChannel leaves the server check to
  // verifyServer.
  sc.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  TimeStamp expiry;
  SECURITY_STATUS status = AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND,
                                                     nullptr, &sc, nullptr, nullptr, &cred_, &expiry);
  if (status != SEC_E_OK) return fail(SecureFailure::Channel, {}, status);
  haveCred_ = true;

  std::string target = serverName;
  bool first = true;
  // Each round feeds the collected server bytes to SChannel, sends the token it produces and keeps
  // any unconsumed tail; the first round has no input and creates ctx_.
  while (true) {
    SecBuffer inBuffers[2] = {{static_cast<unsigned long>(incoming_.size()), SECBUFFER_TOKEN, incoming_.data()},
                              {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBuffers};
    SecBuffer outBuffer{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
    ULONG attributes = 0;
    status = InitializeSecurityContextA(&cred_, first ? nullptr : &ctx_, target.data(), kContextFlags, 0, 0,
                                        first ? nullptr : &inDesc, 0, first ? &ctx_ : nullptr, &outDesc,
                                        &attributes, &expiry);
    // Only the first call creates ctx_, so its result decides whether release() must delete the
    // context.
    if (first) haveCtx_ = status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK;
    first = false;

    // SChannel needs more of the server's message: read more and retry with the grown buffer,
    // sending nothing.
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      if (incoming_.size() > kMaxHandshakeBytes) return fail(SecureFailure::Handshake, {});
      auto r = readMore(cancel);
      if (r.status != StreamStatus::Ok)
        return r.status == StreamStatus::Closed ? fail(SecureFailure::Handshake, {}) : r;
      continue;
    }
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
      // A failing call may still return an allocated token, freed before reporting.
      if (outBuffer.pvBuffer) FreeContextBuffer(outBuffer.pvBuffer);
      return fail(SecureFailure::Handshake, {}, status);
    }
    auto sent = sendToken(outBuffer, cancel);
    if (sent.status != StreamStatus::Ok) return sent;
    // what the server sent beyond this step stays for the next one (or is application data)
    if (inBuffers[1].BufferType == SECBUFFER_EXTRA && inBuffers[1].cbBuffer > 0)
      incoming_.erase(0, incoming_.size() - inBuffers[1].cbBuffer);
    else
      incoming_.clear();

    // The final step's token was already sent above, and leftover bytes stay in incoming_ for
    // read().
    if (status == SEC_E_OK) break;
    // With no leftover input the next step needs a fresh read; leftover bytes are tried first.
    if (incoming_.empty()) {
      auto r = readMore(cancel);
      if (r.status != StreamStatus::Ok)
        return r.status == StreamStatus::Closed ? fail(SecureFailure::Handshake, {}) : r;
    }
  }

  // The certificate is checked before open_ is set, so read() and write() refuse until it passes.
  if (auto verified = verifyServer(serverName); verified.status != StreamStatus::Ok) return verified;
  // The record sizes let write() size its buffer and split the payload.
  status = QueryContextAttributesA(&ctx_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
  if (status != SEC_E_OK) return fail(SecureFailure::Channel, {}, status);
  open_ = true;
  return StreamResult::ok(0);
}

StreamResult TlsStream::verifyServer(const std::string& serverName) const {
  PCCERT_CONTEXT cert = nullptr;
  // The returned certificate context is freed at the end of this method.
  SECURITY_STATUS status = QueryContextAttributesA(const_cast<CtxtHandle*>(&ctx_), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert);
  if (status != SEC_E_OK || !cert) return fail(SecureFailure::Untrusted, {}, status);

  char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {serverAuth};
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  // The chain is requested for server authentication usage.
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // The certificate's own store supplies the intermediate certificates the server sent.
  if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &chainPara, 0, nullptr, &chain)) {
    CertFreeCertificateContext(cert);
    return fail(SecureFailure::Untrusted, {}, static_cast<long>(GetLastError()));
  }
  StreamResult result = StreamResult::ok(0);
  // Any trust error flag on the chain fails before the name is checked.
  if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR) {
    result = fail(SecureFailure::Untrusted, {}, static_cast<long>(chain->TrustStatus.dwErrorStatus));
  } else {
    // The SSL policy compares serverName with the certificate; only a name mismatch becomes
    // WrongName, any other policy error Untrusted.
    std::wstring name = wide(serverName);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policyPara{};
    policyPara.cbSize = sizeof policyPara;
    policyPara.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS policyStatus{};
    policyStatus.cbSize = sizeof policyStatus;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &policyStatus))
      result = fail(SecureFailure::Untrusted, {}, static_cast<long>(GetLastError()));
    else if (policyStatus.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH))
      result = fail(SecureFailure::WrongName, {}, static_cast<long>(policyStatus.dwError));
    else if (policyStatus.dwError != 0)
      result = fail(SecureFailure::Untrusted, {}, static_cast<long>(policyStatus.dwError));
  }
  CertFreeCertificateChain(chain);
  CertFreeCertificateContext(cert);
  return result;
}

StreamResult TlsStream::read(std::span<char> buffer, const CancelFlag& cancel) {
  // Before a successful handshake, or after close, reads report Closed.
  if (!open_) return StreamResult::of(StreamStatus::Closed);
  // Loops until plain bytes exist, decrypting buffered data first and reading from the transport
  // only when incoming_ is empty or holds an incomplete record.
  while (plain_.empty()) {
    if (!incoming_.empty()) {
      SecBuffer buffers[4] = {{static_cast<unsigned long>(incoming_.size()), SECBUFFER_DATA, incoming_.data()},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
      SECURITY_STATUS status = DecryptMessage(&ctx_, &desc, 0, nullptr);
      if (status == SEC_E_OK) {
        std::string extra;
        for (auto& b : buffers) {
          // DecryptMessage works in place, so these buffers point into incoming_; the extra tail
          // is copied out before incoming_ is replaced.
          if (b.BufferType == SECBUFFER_DATA) plain_.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
          if (b.BufferType == SECBUFFER_EXTRA) extra.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
        }
        incoming_ = std::move(extra);
        // A record may decrypt to no data, so the loop goes round again instead of returning.
        continue;
      }
      // The server's close_notify ends the stream like a closed connection.
      if (status == SEC_I_CONTEXT_EXPIRED) return StreamResult::of(StreamStatus::Closed);
      if (status != SEC_E_INCOMPLETE_MESSAGE) return fail(SecureFailure::Channel, {}, status);
    }
    auto r = readMore(cancel);
    if (r.status != StreamStatus::Ok) return r;
  }
  // Plain bytes beyond the caller's buffer wait in plain_, e.g. 40000 decrypted bytes and a
  // 16384-byte buffer leave 23616.
  std::size_t n = std::min(buffer.size(), plain_.size());
  std::memcpy(buffer.data(), plain_.data(), n);
  plain_.erase(0, n);
  return StreamResult::ok(n);
}

StreamResult TlsStream::write(std::string_view data, const CancelFlag& cancel) {
  if (!open_) return StreamResult::of(StreamStatus::Closed);
  // One buffer sized for a full record is reused for every chunk.
  std::vector<char> record(sizes_.cbHeader + sizes_.cbMaximumMessage + sizes_.cbTrailer);
  std::size_t done = 0;
  // Empty data sends nothing and returns 0.
  while (done < data.size()) {
    // E.g. 40000 bytes with a 16384 maximum go out as records of 16384, 16384 and 7232 bytes.
    std::size_t n = std::min<std::size_t>(data.size() - done, sizes_.cbMaximumMessage);
    std::memcpy(record.data() + sizes_.cbHeader, data.data() + done, n);
    SecBuffer buffers[4] = {{sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                            {static_cast<unsigned long>(n), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
                            {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + n},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = EncryptMessage(&ctx_, 0, &desc, 0);
    if (status != SEC_E_OK) return fail(SecureFailure::Channel, {}, status);
    // Sends the lengths EncryptMessage set, as the trailer may come out shorter than cbTrailer.
    auto r = transport_.write(
        std::string_view(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer), cancel);
    // A failed transport write returns that result, not the count of bytes already sent.
    if (r.status != StreamStatus::Ok) return r;
    done += n;
  }
  return StreamResult::ok(done);
}

void TlsStream::close() {
  if (open_) {  // tell the server we are done (close_notify); failures do not matter any more
    DWORD shutdown = SCHANNEL_SHUTDOWN;
    SecBuffer token{sizeof shutdown, SECBUFFER_TOKEN, &shutdown};
    SecBufferDesc desc{SECBUFFER_VERSION, 1, &token};
    // After the shutdown token, one more InitializeSecurityContext call yields the close_notify
    // record to send.
    if (ApplyControlToken(&ctx_, &desc) == SEC_E_OK) {
      SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
      SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
      ULONG attributes = 0;
      TimeStamp expiry;
      if (InitializeSecurityContextA(&cred_, &ctx_, nullptr, kContextFlags, 0, 0, nullptr, 0, nullptr, &outDesc,
                                     &attributes, &expiry) == SEC_E_OK) {
        // close() takes no cancel flag from its caller, so a local one is used.
        CancelFlag none;
        sendToken(out, none);
      } else if (out.pvBuffer) {
        FreeContextBuffer(out.pvBuffer);
      }
    }
  }
  // The wrapped stream is closed even when the TLS session never opened.
  release();
  transport_.close();
}

void TlsStream::release() {
  // The flags keep release() from freeing handles twice or ones never acquired, so it can run from
  // handshake, close and the destructor.
  if (haveCtx_) DeleteSecurityContext(&ctx_);
  if (haveCred_) FreeCredentialsHandle(&cred_);
  haveCtx_ = haveCred_ = open_ = false;
  incoming_.clear();
  plain_.clear();
}

}  // namespace ql::transport
