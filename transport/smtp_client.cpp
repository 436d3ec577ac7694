#include "transport/smtp_client.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <random>

#include "base/text.h"
#include "transport/md5.h"
#include "transport/pop_errors.h"
#include "transport/smtp_errors.h"

namespace ql::transport {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, data.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = (v << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// Strict enough for a server's challenge: other characters than the alphabet end the text.
std::string base64Decode(std::string_view text) {
  std::string out;
  std::uint32_t v = 0;
  int bits = 0;
  for (char c : text) {
    const char* at = c ? std::strchr(kBase64, c) : nullptr;
    if (!at) break;
    v = (v << 6) | static_cast<std::uint32_t>(at - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

// HMAC-MD5 (RFC 2104) as CRAM-MD5 uses it, in lower-case hex.
std::string hmacMd5Hex(std::string_view key, std::string_view text) {
  std::array<std::uint8_t, 64> block{};
  if (key.size() > block.size()) {
    Md5 k;
    k.update(key);
    auto digest = k.finish();
    std::copy(digest.begin(), digest.end(), block.begin());
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  auto pad = [&](std::uint8_t with) {
    std::string p(64, '\0');
    for (std::size_t i = 0; i < 64; ++i) p[i] = static_cast<char>(block[i] ^ with);
    return p;
  };
  Md5 inner;
  inner.update(pad(0x36));
  inner.update(text);
  auto innerDigest = inner.finish();
  Md5 outer;
  outer.update(pad(0x5c));
  outer.update(std::string_view(reinterpret_cast<const char*>(innerDigest.data()), innerDigest.size()));
  auto digest = outer.finish();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (auto b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

// An address or argument must not break out of its command line.
bool isSafeArgument(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool isSafeAddress(std::string_view text) {
  return isSafeArgument(text) && text.find_first_of("<> ") == std::string_view::npos;
}

// xtext (RFC 3461 4): "+", "=" and characters outside 33..126 as "+" and two hex digits.
std::string xtext(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 33 || c > 126 || c == '+' || c == '=') {
      out += '+';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string newEnvelopeId() {
  static std::mt19937_64 generator{std::random_device{}()};
  static unsigned long counter = 0;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string id = "QL";
  auto value = generator();
  for (int i = 0; i < 16; ++i, value >>= 4) id += kHex[value & 15];
  return id + "." + std::to_string(++counter);
}

unsigned extensionBit(std::string_view keyword) {
  struct Known {
    const char* name;
    unsigned bit;
  };
  static constexpr Known kKnown[] = {
      {"PIPELINING", kSmtpExtPipelining}, {"SIZE", kSmtpExtSize},         {"DSN", kSmtpExtDsn},
      {"8BITMIME", kSmtpExt8BitMime},     {"STARTTLS", kSmtpExtStartTls}, {"ENHANCEDSTATUSCODES", kSmtpExtEnhancedCodes},
      {"AUTH", kSmtpExtAuth},
  };
  for (const auto& k : kKnown)
    if (equalsNoCase(keyword, k.name)) return k.bit;
  return 0;
}

bool hasWord(std::string_view words, std::string_view word) {
  for (const auto& w : split(words, ' '))
    if (w == word) return true;
  return false;
}

}  // namespace

int smtpConnectOptions(int secureSmtp) { return secureSmtp == 1 ? kSmtpOptionSecure : 0; }

int effectiveSmtpPort(int accountPort, int options) {
  if (accountPort > 0) return accountPort;
  return (options & kSmtpOptionSecure) ? 465 : 25;
}

bool smtpImplicitTls(int port, int options) { return (options & kSmtpOptionSecure) && port == 465; }

bool smtpStartTls(int port, int options) { return (options & kSmtpOptionSecure) && port != 465; }

struct SmtpClient::BlockingScope {
  explicit BlockingScope(SmtpClient& c) : client(c) { client.blocking_ = true; }
  ~BlockingScope() { client.blocking_ = false; }
  SmtpClient& client;
};

SmtpClient::SmtpClient(ByteStream& stream, SmtpLimits limits)
    : stream_(stream), reader_(stream, cancel_, limits), limits_(limits) {}

bool SmtpClient::fail(int number, std::string description) {
  lastError_ = number;
  lastErrorDescription_ = description.empty() ? smtpErrorDescription(number) : std::move(description);
  return false;
}

bool SmtpClient::failBroken(const SmtpFailure& failure) {
  broken_ = true;
  return fail(failure.number, failure.description);
}

bool SmtpClient::begin() {
  cancel_.clear();
  lastError_ = 0;
  lastErrorDescription_.clear();
  if (state_ == State::Closed || broken_) return fail(kSmtpErrNotConnected);
  return true;
}

bool SmtpClient::readReply(SmtpReply& reply) {
  SmtpFailure failure;
  const bool ok = reader_.read(reply, failure);
  lastReply_ = reply.lastLine;
  lastReplyCode_ = reply.code;
  return ok || failBroken(failure);
}

bool SmtpClient::sendLine(std::string_view line) {
  lastReply_.clear();
  lastReplyCode_ = 0;
  const bool withReset = resetPending_;
  resetPending_ = false;
  std::string text = withReset ? "RSET\r\n" : "";
  text += line;
  text += "\r\n";
  StreamResult w = stream_.write(text, cancel_);
  if (w.status != StreamStatus::Ok) return failBroken(smtpStreamFailure(w));
  if (!withReset) return true;
  // The reset's reply comes first; the line's own follows and is read by the caller.
  SmtpReply reply;
  if (!readReply(reply)) return false;
  if (reply.code != 250) {
    SmtpReply skipped;  // the line's reply, read away: the session stays in step
    readReply(skipped);
    lastReply_ = reply.lastLine;
    lastReplyCode_ = reply.code;
    return refused(reply.code);
  }
  lastReply_.clear();
  lastReplyCode_ = 0;
  return true;
}

bool SmtpClient::refused(int code) {
  return fail(code / 100 == 4 ? kSmtpErrServerBusy : kSmtpErrServerRefused);
}

bool SmtpClient::command(std::string_view line, int expected, SmtpReply* out) {
  SmtpReply reply;
  if (!sendLine(line) || !readReply(reply)) return false;
  if (out) *out = reply;
  if (expected < 10 ? reply.category() == expected : reply.code == expected) return true;
  return refused(reply.code);
}

bool SmtpClient::open() {
  BlockingScope scope(*this);
  cancel_.clear();
  lastError_ = 0;
  if (state_ != State::Closed || broken_) return fail(kSmtpErrInvalidArgument);
  SmtpReply reply;
  state_ = State::Connected;
  if (!readReply(reply)) return false;
  if (reply.code == 220) return true;
  broken_ = true;  // a server that refuses us (554) closes the connection anyway
  return refused(reply.code);
}

std::string smtpHelloDomain(std::string_view computerName, std::string_view localAddress) {
  const auto isNameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  };
  std::string_view name = computerName;
  if (name.ends_with('.')) name.remove_suffix(1);  // the root's dot is no part of the name
  bool fullyQualified = name.find('.') != std::string_view::npos && name.size() <= 255;
  for (std::size_t at = 0; fullyQualified && at < name.size();) {
    std::size_t end = name.find('.', at);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view label = name.substr(at, end - at);
    fullyQualified = !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
                     std::all_of(label.begin(), label.end(), isNameChar);
    at = end + 1;
  }
  if (fullyQualified) return std::string(name);
  if (localAddress.empty()) return "[127.0.0.1]";
  if (localAddress.find(':') != std::string_view::npos) return "[IPv6:" + std::string(localAddress) + "]";
  return "[" + std::string(localAddress) + "]";
}

bool SmtpClient::hello(bool extended, std::string_view domain) {
  BlockingScope scope(*this);
  if (!begin()) return false;
  if (state_ == State::Data) return fail(kSmtpErrWrongState);
  if (domain.empty() || !isSafeAddress(domain)) return fail(kSmtpErrInvalidArgument);
  haveExtensions_ = false;
  extensions_ = 0;
  authMechanisms_.clear();
  SmtpReply reply;
  if (extended) {
    if (command("EHLO " + std::string(domain), 250, &reply)) {
      for (std::size_t i = 1; i < reply.lines.size(); ++i) {
        auto words = split(trim(reply.lines[i]), ' ');
        if (words.empty()) continue;
        std::string keyword = words[0];
        std::string params;
        // "AUTH=PLAIN LOGIN" is how servers announced AUTH before RFC 2554 was final
        if (auto eq = keyword.find('='); eq != std::string::npos) {
          params = keyword.substr(eq + 1);
          keyword.resize(eq);
        }
        for (std::size_t w = 1; w < words.size(); ++w) params += (params.empty() ? "" : " ") + words[w];
        const unsigned bit = extensionBit(keyword);
        extensions_ |= bit;
        if (bit == kSmtpExtAuth) authMechanisms_ += " " + toUpperAnsi(params) + " ";
      }
      haveExtensions_ = true;
      state_ = State::Greeted;
      return true;
    }
    // A server that does not know EHLO answers 500/502 and takes HELO (RFC 5321 3.2)
    if (broken_ || reply.category() != 5) return false;
  }
  if (!command("HELO " + std::string(domain), 250)) return false;
  lastError_ = 0;  // the refused EHLO is no longer of interest
  lastErrorDescription_.clear();
  state_ = State::Greeted;
  return true;
}

bool SmtpClient::extendedOptions(unsigned& bits) const {
  bits = extensions_;
  return haveExtensions_ && isConnected();
}

bool SmtpClient::startTls() {
  BlockingScope scope(*this);
  if (!begin()) return false;
  if (state_ == State::Mail || state_ == State::Data) return fail(kSmtpErrWrongState);
  if (!command("STARTTLS", 220)) return false;
  reader_.discardBuffered();
  haveExtensions_ = false;
  extensions_ = 0;
  authMechanisms_.clear();
  state_ = State::Connected;
  return true;
}

bool SmtpClient::authenticate(std::string_view user, std::string_view password, SmtpAuthMechanism mechanism) {
  BlockingScope scope(*this);
  if (!begin()) return false;
  if (state_ != State::Greeted) return fail(kSmtpErrWrongState);
  if (!(extensions_ & kSmtpExtAuth)) return fail(kSmtpErrAuthUnavailable);
  auto offered = [&](std::string_view name) { return hasWord(authMechanisms_, name); };
  if (mechanism == SmtpAuthMechanism::Best)
    mechanism = offered("CRAM-MD5") ? SmtpAuthMechanism::CramMd5
                : offered("PLAIN")  ? SmtpAuthMechanism::Plain
                : offered("LOGIN")  ? SmtpAuthMechanism::Login
                                    : SmtpAuthMechanism::Best;
  static constexpr const char* kNames[] = {"", "PLAIN", "LOGIN", "CRAM-MD5"};
  if (mechanism == SmtpAuthMechanism::Best || !offered(kNames[static_cast<int>(mechanism)]))
    return fail(kSmtpErrAuthUnavailable);
  bool ok = false;
  switch (mechanism) {
    case SmtpAuthMechanism::Plain: ok = authPlain(user, password); break;
    case SmtpAuthMechanism::Login: ok = authLogin(user, password); break;
    case SmtpAuthMechanism::CramMd5: ok = authCramMd5(user, password); break;
    case SmtpAuthMechanism::Best: break;
  }
  if (!ok && !broken_ && lastError_ == kSmtpErrServerRefused) fail(kSmtpErrAuthRefused);
  return ok;
}

bool SmtpClient::authPlain(std::string_view user, std::string_view password) {
  std::string credentials;
  credentials.append(1, '\0').append(user).append(1, '\0').append(password);
  SmtpReply reply;
  if (!sendLine("AUTH PLAIN " + base64Encode(credentials)) || !readReply(reply)) return false;
  if (reply.code == 334 && (!sendLine(base64Encode(credentials)) || !readReply(reply))) return false;
  return reply.code == 235 || refused(reply.code);
}

bool SmtpClient::authLogin(std::string_view user, std::string_view password) {
  SmtpReply reply;
  if (!command("AUTH LOGIN", 334) || !command(base64Encode(user), 334)) return false;
  if (!sendLine(base64Encode(password)) || !readReply(reply)) return false;
  return reply.code == 235 || refused(reply.code);
}

bool SmtpClient::authCramMd5(std::string_view user, std::string_view password) {
  SmtpReply reply;
  if (!command("AUTH CRAM-MD5", 334, &reply)) return false;
  const std::string challenge = base64Decode(reply.lines.back());
  const std::string answer = std::string(user) + " " + hmacMd5Hex(password, challenge);
  if (!sendLine(base64Encode(answer)) || !readReply(reply)) return false;
  return reply.code == 235 || refused(reply.code);
}

bool SmtpClient::setDeliveryOptions(int options) {
  if (state_ == State::Closed || broken_) return fail(kSmtpErrNotConnected);
  if (options & ~kSmtpNotifyAll) return fail(kSmtpErrInvalidArgument);
  if (options != 0 && !(extensions_ & kSmtpExtDsn)) return fail(kSmtpErrDsnUnavailable);
  deliveryOptions_ = options;
  lastError_ = 0;
  lastErrorDescription_.clear();
  return true;
}

bool SmtpClient::beginMessage(std::string_view sender, std::string_view envelopeId) {
  BlockingScope scope(*this);
  if (!begin()) return false;
  if (state_ != State::Greeted) return fail(kSmtpErrWrongState);
  if (!isSafeAddress(sender) || envelopeId.size() > 100 || !isSafeArgument(envelopeId))
    return fail(kSmtpErrInvalidArgument);
  std::string line = "MAIL FROM:<" + std::string(sender) + ">";
  envelopeId_.clear();
  if (deliveryOptions_ != 0) {
    envelopeId_ = envelopeId.empty() ? newEnvelopeId() : std::string(envelopeId);
    line += " RET=HDRS ENVID=" + xtext(envelopeId_);
  }
  if (!command(line, 250)) return false;
  state_ = State::Mail;
  recipients_ = 0;
  return true;
}

bool SmtpClient::addRecipient(std::string_view address) {
  BlockingScope scope(*this);
  if (!begin()) return false;
  if (state_ != State::Mail) return fail(kSmtpErrWrongState);
  if (address.empty() || !isSafeAddress(address)) return fail(kSmtpErrInvalidArgument);
  std::string line = "RCPT TO:<" + std::string(address) + ">";
  if (deliveryOptions_ != 0) {
    std::string notify;
    if (deliveryOptions_ & kSmtpNotifySuccess) notify += ",SUCCESS";
    if (deliveryOptions_ & kSmtpNotifyFailure) notify += ",FAILURE";
    if (deliveryOptions_ & kSmtpNotifyDelay) notify += ",DELAY";
    line += " NOTIFY=" + notify.substr(1);
  }
  if (!command(line, 2)) {
    if (lastError_ == kSmtpErrServerRefused) fail(kSmtpErrRecipientRefused);
    return false;
  }
  ++recipients_;
  return true;
}

// Dot-stuffing (RFC 5321 4.5.2) and CR LF line ends, carried across chunk borders.
void SmtpClient::stuff(const char* data, std::size_t count) {
  std::size_t i = 0;
  while (i < count) {
    const char c = data[i];
    if (pendingCr_) {
      pendingCr_ = false;
      sendBuffer_ += "\r\n";
      atLineStart_ = true;
      if (c == '\n') {
        ++i;
        continue;
      }
    }
    if (c == '\r') {
      pendingCr_ = true;
      ++i;
    } else if (c == '\n') {
      sendBuffer_ += "\r\n";
      atLineStart_ = true;
      ++i;
    } else {
      if (atLineStart_ && c == '.') sendBuffer_ += '.';
      std::size_t end = i;
      while (end < count && data[end] != '\r' && data[end] != '\n') ++end;
      sendBuffer_.append(data + i, end - i);
      atLineStart_ = false;
      i = end;
    }
  }
}

bool SmtpClient::flush() {
  if (sendBuffer_.empty()) return true;
  StreamResult w = stream_.write(sendBuffer_, cancel_);
  sendBuffer_.clear();
  return w.status == StreamStatus::Ok || failBroken(smtpStreamFailure(w));
}

long SmtpClient::write(const char* data, std::size_t count) {
  BlockingScope scope(*this);
  if (!begin()) return -1;
  if (state_ == State::Mail) {
    if (!command("DATA", 354)) return -1;
    state_ = State::Data;
    atLineStart_ = true;
    pendingCr_ = false;
    sendBuffer_.clear();
  }
  if (state_ != State::Data) return fail(kSmtpErrWrongState), -1;
  if (count > static_cast<std::size_t>(LONG_MAX)) return fail(kSmtpErrInvalidArgument), -1;
  // in slices, so that a large chunk is not held twice over
  const std::size_t slice = std::max<std::size_t>(limits_.maxSendBuffer, 1);
  for (std::size_t at = 0; at < count; at += slice) {
    stuff(data + at, std::min(slice, count - at));
    if (sendBuffer_.size() >= limits_.maxSendBuffer && !flush()) return -1;
  }
  return static_cast<long>(count);
}

bool SmtpClient::endMessage() {
  if (state_ == State::Mail && write("", 0) < 0) return false;
  BlockingScope scope(*this);
  if (!begin()) return false;
  if (state_ != State::Data) return fail(kSmtpErrWrongState);
  if (pendingCr_ || !atLineStart_) sendBuffer_ += "\r\n";
  pendingCr_ = false;
  sendBuffer_ += ".\r\n";
  lastReply_.clear();
  lastReplyCode_ = 0;
  SmtpReply reply;
  if (!flush() || !readReply(reply)) return false;
  state_ = State::Greeted;  // taken or not, the transaction is over
  return reply.code == 250 || refused(reply.code);
}

bool SmtpClient::reset() {
  BlockingScope scope(*this);
  if (!begin()) return false;
  if (state_ == State::Data) {
    // RSET now would become a line of the mail: only closing the connection drops it
    stream_.close();
    reader_.discardBuffered();
    broken_ = true;
    return fail(kSmtpErrNotConnected);
  }
  // After a finished mail the server has reset the transaction already and RSET only confirms
  // it: where the server allows pipelining (RFC 2920) it goes out with the next command.
  if (state_ == State::Greeted && haveExtensions_ && (extensions_ & kSmtpExtPipelining)) {
    resetPending_ = true;
    return true;
  }
  if (!command("RSET", 250)) return false;
  if (state_ == State::Mail) state_ = State::Greeted;
  return true;
}

bool SmtpClient::noop() {
  BlockingScope scope(*this);
  return begin() && command("NOOP", 250);
}

void SmtpClient::disconnect() {
  BlockingScope scope(*this);
  cancel_.clear();
  if (state_ != State::Closed && !broken_ && state_ != State::Data) {
    // the error that led here stays the one to report
    const int error = lastError_;
    std::string description = lastErrorDescription_, reply = lastReply_;
    SmtpReply answer;
    if (sendLine("QUIT")) readReply(answer);
    lastError_ = error;
    lastErrorDescription_ = std::move(description);
    lastReply_ = std::move(reply);
  }
  stream_.close();
  reader_.discardBuffered();
  state_ = State::Closed;
  broken_ = false;
  haveExtensions_ = false;
  extensions_ = 0;
  deliveryOptions_ = 0;
  sendBuffer_.clear();
  resetPending_ = false;
}

std::string SmtpClient::errorText() const {
  if (lastError_ == 0) return {};
  return popErrorText(lastError_, lastErrorDescription_, lastReply_);
}

}  // namespace ql::transport
