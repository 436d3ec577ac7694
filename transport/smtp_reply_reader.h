#pragma once
// Reads SMTP replies (RFC 5321 4.2): one or more lines of a three-digit code, "-" on every line
// but the last, and text. Lines and whole replies are bounded, so a hostile server can neither
// make them grow without end nor make the client wait for ever (the stream's time-out applies).
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "transport/byte_stream.h"

namespace ql::transport {

struct SmtpLimits {
  std::size_t maxReplyLine = 4096;    // RFC 5321 allows 512
  std::size_t maxReplyLines = 1000;   // an EHLO answer has a few dozen
  std::size_t maxSendBuffer = 65536;  // message bytes gathered before one write
};

struct SmtpReply {
  int code = 0;
  std::vector<std::string> lines;  // the text of each line, after the code and its separator
  std::string lastLine;            // the whole last line as received, without its line end

  int category() const { return code / 100; }
};

struct SmtpFailure {
  int number = 0;
  std::string description;
};

// The failure for a stream result other than Ok (the secure channel's numbers moved into the
// SMTP range).
SmtpFailure smtpStreamFailure(const StreamResult& result);

class SmtpReplyReader {
 public:
  SmtpReplyReader(ByteStream& stream, const CancelFlag& cancel, const SmtpLimits& limits);

  // One whole reply. After a failure the connection is out of step.
  bool read(SmtpReply& reply, SmtpFailure& failure);
  // Forgets bytes read ahead: after STARTTLS they came in plain text from whoever could inject
  // them (RFC 3207 5), and after a close they belong to the old connection.
  void discardBuffered() { pos_ = end_ = 0; }

 private:
  bool readLine(std::string& line, SmtpFailure& failure);

  ByteStream& stream_;
  const CancelFlag& cancel_;
  SmtpLimits limits_;
  std::array<char, 4096> buf_{};
  std::size_t pos_ = 0, end_ = 0;
};

}  // namespace ql::transport
