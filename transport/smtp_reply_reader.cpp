/*
 * Turns the bytes of the stream into SMTP replies. readLine gathers one line from a read-ahead
 * buffer that outlives each call. read checks each line's code and separator and collects lines
 * until one ends the reply. smtpStreamFailure maps stream results to SMTP error numbers, and every
 * failure leaves as an SmtpFailure with a number and a description.
 */
#include "transport/smtp_reply_reader.h"

#include <cstring>

#include "transport/pop_errors.h"
#include "transport/smtp_errors.h"

namespace ql::transport {
namespace {

SmtpFailure failureOf(int number) { return {number, smtpErrorDescription(number)}; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

SmtpFailure smtpStreamFailure(const StreamResult& r) {
  switch (r.status) {
    case StreamStatus::TimedOut: return failureOf(kSmtpErrTimeout);
    case StreamStatus::Cancelled: return failureOf(kSmtpErrCancelled);
    // A secure-connection number such as 26783 becomes 27183, any other nonzero number is kept,
    // and 0 gives kSmtpErrNetwork. The stream's own text, when it has one, wins over the table's
    // description.
    case StreamStatus::Failed: {
      // The stream reports the secure channel's failures in the POP3 numbering it shares.
      int number = isSecureConnectionError(r.errorNumber) ? r.errorNumber + 400
                   : r.errorNumber != 0                   ? r.errorNumber
                                                          : kSmtpErrNetwork;
      if (!r.errorText.empty()) return {number, r.errorText};
      return failureOf(number);
    }
    default: return failureOf(kSmtpErrConnectionClosed);  // Closed, or an Ok read of nothing
  }
}

SmtpReplyReader::SmtpReplyReader(ByteStream& stream, const CancelFlag& cancel, const SmtpLimits& limits)
    : stream_(stream), cancel_(cancel), limits_(limits) {}

bool SmtpReplyReader::readLine(std::string& line, SmtpFailure& failure) {
  line.clear();
  while (true) {
    // The buffer is refilled only when it is used up. Bytes after a line end wait there for the
    // next call, which is why discardBuffered has something to forget.
    if (pos_ == end_) {
      StreamResult r = stream_.read(std::span<char>(buf_.data(), buf_.size()), cancel_);
      if (r.status != StreamStatus::Ok || r.bytes == 0) {
        failure = smtpStreamFailure(r);
        return false;
      }
      pos_ = 0;
      end_ = std::min(r.bytes, buf_.size());
    }
    const char* start = buf_.data() + pos_;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
    const std::size_t take = lf ? static_cast<std::size_t>(lf - start) : end_ - pos_;
    // The limit counts the CR too: with maxReplyLine 4096, a line of 4096 characters plus CR
    // fails. The check runs on each chunk, so a line without LF cannot grow past the limit across
    // reads.
    if (line.size() + take > limits_.maxReplyLine) {
      failure = failureOf(kSmtpErrLineTooLong);
      return false;
    }
    line.append(start, take);
    pos_ += take;
    if (lf) {
      ++pos_;
      // Only a CR right before the LF is dropped, and a bare LF also ends a line.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
}

bool SmtpReplyReader::read(SmtpReply& reply, SmtpFailure& failure) {
  reply = {};
  std::string line;
  while (true) {
    if (!readLine(line, failure)) return false;
    // "ddd", "ddd text" or "ddd-text", the same code on every line
    const bool wellFormed = line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]) &&
                            line[0] >= '2' && line[0] <= '5' && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    const int code = wellFormed ? (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0') : 0;
    // reply.code is 0 only before the first line, so the first line sets the code and each later
    // line must repeat it. For example, "250-a" followed by "251 b" fails.
    if (!wellFormed || (reply.code != 0 && code != reply.code)) {
      reply.lastLine = line;
      failure = failureOf(kSmtpErrBadReply);
      return false;
    }
    reply.code = code;
    // The limit is checked before adding, so at most maxReplyLines lines are kept.
    if (reply.lines.size() == limits_.maxReplyLines) {
      failure = failureOf(kSmtpErrReplyTooLong);
      return false;
    }
    // "250-SIZE 100" keeps "SIZE 100", and a bare "250" keeps an empty text.
    reply.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
    if (line.size() == 3 || line[3] == ' ') {
      reply.lastLine = std::move(line);
      return true;
    }
  }
}

}  // namespace ql::transport
