#pragma once
// SMTP client engine (RFC 5321, AUTH RFC 4954, DSN RFC 3461) over a ByteStream: the portable
// core behind the Smtp* calls of the send module. One blocking call at a time; cancel() may be
// called while a call is in progress (from a timer the stream lets run) and makes it give up.
// The mail itself is streamed through write(): it is never held whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transport/byte_stream.h"
#include "transport/smtp_reply_reader.h"

namespace ql::transport {

// Connect options of the account's "SecureSmtp": 1 gives 0x1000, which means TLS from the first
// byte on port 465 (also when no port is given) and STARTTLS on any other port.
inline constexpr int kSmtpOptionSecure = 0x1000;
int smtpConnectOptions(int secureSmtp);
int effectiveSmtpPort(int accountPort, int options);  // the account's port, else 465 or 25
bool smtpImplicitTls(int port, int options);           // TLS before the greeting
bool smtpStartTls(int port, int options);              // plain greeting, then STARTTLS

// The name we greet the server with (RFC 5321 4.1.1.1 and 4.1.3): the computer's fully
// qualified domain name, or, when it has none, the address literal of our end of the connection
// ("[192.0.2.1]", "[IPv6:2001:db8::1]"); "[127.0.0.1]" when neither is known.
std::string smtpHelloDomain(std::string_view computerName, std::string_view localAddress);

inline constexpr int kSmtpDefaultTimeoutSeconds = 60;
constexpr int effectiveSmtpTimeout(int accountSeconds) {
  return accountSeconds > 0 ? accountSeconds : kSmtpDefaultTimeoutSeconds;
}

// Extensions the server named in its EHLO answer (SmtpGetExtendedOptions).
inline constexpr unsigned kSmtpExtPipelining = 0x01;
inline constexpr unsigned kSmtpExtSize = 0x02;
inline constexpr unsigned kSmtpExtDsn = 0x04;
inline constexpr unsigned kSmtpExt8BitMime = 0x08;
inline constexpr unsigned kSmtpExtStartTls = 0x10;
inline constexpr unsigned kSmtpExtEnhancedCodes = 0x20;
inline constexpr unsigned kSmtpExtAuth = 0x40;

// Delivery options (SmtpSetDeliveryOptions): the NOTIFY conditions of every recipient. Any of
// them also asks for the headers only (RET=HDRS) and sends an envelope id with MAIL FROM.
inline constexpr int kSmtpNotifySuccess = 0x02;
inline constexpr int kSmtpNotifyFailure = 0x04;
inline constexpr int kSmtpNotifyDelay = 0x08;
inline constexpr int kSmtpNotifyAll = kSmtpNotifySuccess | kSmtpNotifyFailure | kSmtpNotifyDelay;

enum class SmtpAuthMechanism {
  Best,     // CRAM-MD5 when offered (the password never travels), else PLAIN, else LOGIN
  Plain,
  Login,
  CramMd5,
};

class SmtpClient {
 public:
  explicit SmtpClient(ByteStream& stream, SmtpLimits limits = {});
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  // Reads the server's greeting on a freshly connected stream.
  bool open();
  // EHLO (extended) or HELO with our domain (smtpHelloDomain). A server that refuses EHLO is
  // greeted with HELO.
  bool hello(bool extended, std::string_view domain);
  // The kSmtpExt* bits of the last EHLO answer; false without one.
  bool extendedOptions(unsigned& bits) const;
  // STARTTLS: on success the caller wraps the stream in TLS and greets again; what the server
  // said before is forgotten (RFC 3207).
  bool startTls();
  bool authenticate(std::string_view user, std::string_view password,
                    SmtpAuthMechanism mechanism = SmtpAuthMechanism::Best);
  // kSmtpNotify* bits, 0 for none; fails when the server did not offer DSN.
  bool setDeliveryOptions(int options);

  // MAIL FROM. With delivery options, RET=HDRS and an envelope id (one of our own when empty).
  bool beginMessage(std::string_view sender, std::string_view envelopeId = {});
  // RCPT TO, with NOTIFY when delivery options are set. A refused address leaves the
  // transaction open for the others; lastReplyCode() tells 4xx from 5xx.
  bool addRecipient(std::string_view address);
  // Bytes of the mail with CR LF line ends (a lone LF is taken for CR LF), in chunks of any size;
  // the first call sends DATA. Lines are dot-stuffed on the way. Returns `count`, or -1.
  long write(const char* data, std::size_t count);
  // Ends the mail ("." line) and waits for the server to take it; sends DATA first for an
  // empty mail.
  bool endMessage();
  // RSET. After a finished mail on a server that allows pipelining it is sent with the next
  // command instead, and a refusal of it fails that command.
  bool reset();
  bool noop();   // NOOP
  // QUIT when the connection is still in step, then closes.
  void disconnect();

  void cancel() { cancel_.set(); }
  bool isBlocking() const { return blocking_; }
  const CancelFlag& cancelFlag() const { return cancel_; }

  bool isConnected() const { return state_ != State::Closed && !broken_; }
  const std::string& envelopeId() const { return envelopeId_; }  // of the current transaction
  int lastError() const { return lastError_; }
  const std::string& lastErrorDescription() const { return lastErrorDescription_; }
  int lastReplyCode() const { return lastReplyCode_; }
  const std::string& lastReply() const { return lastReply_; }  // the server's last reply line
  std::string errorText() const;                                // formatted for the user

 private:
  enum class State { Closed, Connected, Greeted, Mail, Data };
  struct BlockingScope;

  bool begin();
  bool fail(int number, std::string description = {});
  bool failBroken(const SmtpFailure& failure);
  bool readReply(SmtpReply& reply);
  bool sendLine(std::string_view line);
  // Sends a command and reads its reply; true when the reply's code is `expected` (or, with
  // expected 2, any 2xx). A refusal sets the error from the code (4xx busy, 5xx refused).
  bool command(std::string_view line, int expected, SmtpReply* out = nullptr);
  bool refused(int code);
  bool authPlain(std::string_view user, std::string_view password);
  bool authLogin(std::string_view user, std::string_view password);
  bool authCramMd5(std::string_view user, std::string_view password);
  bool flush();
  void stuff(const char* data, std::size_t count);

  ByteStream& stream_;
  CancelFlag cancel_;
  SmtpReplyReader reader_;
  SmtpLimits limits_;
  State state_ = State::Closed;
  bool broken_ = false;
  bool blocking_ = false;

  bool haveExtensions_ = false;
  unsigned extensions_ = 0;
  std::string authMechanisms_;  // the AUTH line's words, upper case, blank-separated
  int deliveryOptions_ = 0;
  std::string envelopeId_;
  int recipients_ = 0;  // accepted in this transaction
  bool resetPending_ = false;  // RSET goes out in front of the next line

  // DATA: line state carried from one write to the next
  std::string sendBuffer_;
  bool atLineStart_ = true;
  bool pendingCr_ = false;

  int lastError_ = 0;
  std::string lastErrorDescription_;
  int lastReplyCode_ = 0;
  std::string lastReply_;
};

}  // namespace ql::transport
